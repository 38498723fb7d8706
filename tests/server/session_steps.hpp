#pragma once

// Steps shared by the session tests: running a server over a whole input, checking the version
// and run replies, and the way a server must end on bad input.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "doc_client.hpp"
#include "subprocess.hpp"

namespace session_steps {

// Runs `server --listen=-` with the whole input on its standard input.
vyra_test::ProcessResult serve(const char* server, const std::string& input);

// The version reply of protocol 2 (what every client since version 2 reads) from a server built
// with a toolchain named by the prefix.
void expectVersionReply(const doc_client::Reply& reply, std::string_view toolchain_prefix);

// How the version reply of a server built with this test's compiler begins.
#if defined(__clang__)
inline constexpr std::string_view this_toolchain = "clang ";
#else
inline constexpr std::string_view this_toolchain = "GCC 12.";
#endif

// A run result reply of protocol 2 (20 bytes and the error name) with the expected outcome.
void expectRunReply(const doc_client::Reply& reply, const doc_client::Outcome& expected);

// The panic message of every malformed message.
inline const std::string runner_failure = "internal test runner failure";

// One bad input and the outcome the protocol page promises for it.
struct BadInput {
    const char* name;
    std::string input;
    int exit_code;    // -1 when the server must die by SIGABRT instead
    std::string err;  // exact standard error, or the panic message after "thread N panic: "
    std::size_t replies_after_version;
    friend void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }
};

// How a server ended on bad input: its exit code and standard error, or SIGABRT with the panic
// line followed by what `after_panic` matches, and a version then the expected replies.
void expectEndsAsDocumented(const vyra_test::ProcessResult& result, const BadInput& c,
                            const std::string& after_panic);

}  // namespace session_steps
