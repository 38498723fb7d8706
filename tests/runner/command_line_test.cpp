/*
 * Pins down how the runner reads its command line: the argument lists it accepts and the values
 * they give, and those it refuses with the message for each. The tests send their arguments
 * through parse(), which puts a program name in front and hands the array to parseCommandLine with
 * a fresh arena. The result is either a set of parsed options or a message, so it has to be tested
 * before its fields or its error are read. Accepted and refused spellings sit in tables, while
 * help, list, filter and the size limit have tests of their own.
 */
#include "runner/command_line.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra_runner {
namespace {

// Keeps the result and the arena the parser was given in one object, so text in the result that
// lies in the arena stays readable for as long as the Parsed exists.
struct Parsed {
    ParsedCommandLine result;
    ArgumentArena arena;
};

// Parses "vyra_check" followed by `args`.
std::unique_ptr<Parsed> parse(const std::vector<std::string>& args) {
    // The pointers refer to the caller's strings and no null pointer follows the last one, so the
    // parser has to stop at argc. In a call such as parse({"--list"}) those strings are gone once
    // the full expression ends.
    std::vector<const char*> argv{"vyra_check"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    // Allocated on the heap so that the arena keeps its address when the object is handed to the
    // caller; moving it would leave views into it pointing at the old place.
    auto parsed = std::make_unique<Parsed>();
    parsed->result = parseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed->arena);
    return parsed;
}

// An absent value and an empty or zero one are different outcomes: no seed is nullopt but
// "--seed=0" is 0, and a bare "--cache-dir" is nullopt but "--cache-dir=" is an empty string.
struct AcceptedCase {
    std::vector<std::string> args;
    bool listen;
    std::optional<std::uint32_t> seed;
    std::optional<std::string_view> cache_dir;
};

TEST(CommandLine, AcceptedArguments) {
    // A prefix in either letter case picks the base: 0x1F is 1 * 16 + 15 = 31 and 0O7_7 is 7 * 8 +
    // 7 = 63. A plain leading zero does not mean octal, so 007 is 7. Single underscores between
    // digits are dropped, and the largest seed is 4294967295, written here in decimal, in
    // hexadecimal and as 32 binary ones.
    const AcceptedCase cases[] = {
        {{}, false, std::nullopt, std::nullopt},
        {{"--seed=42"}, false, 42, std::nullopt},
        {{"--seed=0"}, false, 0, std::nullopt},
        {{"--seed=0x1F"}, false, 31, std::nullopt},
        {{"--seed=0X1f"}, false, 31, std::nullopt},
        {{"--seed=0xdead_BEEF"}, false, 0xdeadbeef, std::nullopt},
        {{"--seed=0b1_0"}, false, 2, std::nullopt},
        {{"--seed=0B11"}, false, 3, std::nullopt},
        {{"--seed=0o17"}, false, 15, std::nullopt},
        {{"--seed=0O7_7"}, false, 63, std::nullopt},
        {{"--seed=1_000_000"}, false, 1000000, std::nullopt},
        {{"--seed=0_1"}, false, 1, std::nullopt},
        {{"--seed=007"}, false, 7, std::nullopt},
        {{"--seed=4294967295"}, false, 4294967295u, std::nullopt},
        {{"--seed=0xFFFF_FFFF"}, false, 4294967295u, std::nullopt},
        {{"--seed=0b11111111111111111111111111111111"}, false, 4294967295u, std::nullopt},
        {{"--seed=1", "--seed=2"}, false, 2, std::nullopt},  // the last one counts
        {{"--cache-dir"}, false, std::nullopt, std::nullopt},
        {{"--cache-dir=/tmp/x"}, false, std::nullopt, "/tmp/x"},
        {{"--cache-dir="}, false, std::nullopt, ""},
        {{"--cache-dirt"}, false, std::nullopt, std::nullopt},  // any "--cache-dir" prefix
        {{"--listen=-"}, true, std::nullopt, std::nullopt},
        {{"--seed=0x1F", "--cache-dir=/c", "--listen=-"}, true, 31, "/c"},
        {{"--help"}, false, std::nullopt, std::nullopt},
        {{"--list", "--filter=*"}, false, std::nullopt, std::nullopt},
    };
    for (const AcceptedCase& c : cases) {
        // The first row has no arguments, and front() on an empty vector is undefined.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        const auto parsed = parse(c.args);
        // Has to be an ASSERT, because the lines below dereference the result.
        ASSERT_TRUE(parsed->result) << parsed->result.error();
        EXPECT_EQ(parsed->result->listen, c.listen);
        EXPECT_EQ(parsed->result->seed, c.seed);
        EXPECT_EQ(parsed->result->cache_dir, c.cache_dir);
    }
}

struct RefusedCase {
    std::vector<std::string> args;
    std::string_view message;
};

TEST(CommandLine, RefusedArguments) {
    // 4294967296 and 0x1_0000_0000 are both 2^32, one more than a 32-bit seed can hold. An
    // underscore needs a digit on both sides, so "0x_1", "1_" and "1__0" fail. An option without
    // its "=" counts as unrecognized, not as a bad seed, and a value given as a separate argument
    // is judged as an argument itself.
    const RefusedCase cases[] = {
        {{"--seed=4294967296"}, bad_seed_message},
        {{"--seed=0x1_0000_0000"}, bad_seed_message},
        {{"--seed=99999999999999999999999"}, bad_seed_message},
        {{"--seed="}, bad_seed_message},
        {{"--seed=_1"}, bad_seed_message},
        {{"--seed=1_"}, bad_seed_message},
        {{"--seed=1__0"}, bad_seed_message},
        {{"--seed=0x"}, bad_seed_message},
        {{"--seed=0x_1"}, bad_seed_message},
        {{"--seed=0b"}, bad_seed_message},
        {{"--seed=0b2"}, bad_seed_message},
        {{"--seed=0o8"}, bad_seed_message},
        {{"--seed=0xg"}, bad_seed_message},
        {{"--seed=abc"}, bad_seed_message},
        {{"--seed=12a"}, bad_seed_message},
        {{"--seed=+1"}, bad_seed_message},
        {{"--seed=-1"}, bad_seed_message},
        {{"--seed= 1"}, bad_seed_message},
        {{"--seed=0d10"}, bad_seed_message},
        {{"--verbose"}, unrecognized_argument_message},
        {{"--seed"}, unrecognized_argument_message},
        {{"--listen"}, unrecognized_argument_message},
        {{"--listen=-x"}, unrecognized_argument_message},
        {{"--listen=1"}, unrecognized_argument_message},
        {{"-seed=1"}, unrecognized_argument_message},
        {{""}, unrecognized_argument_message},
        // Left to right: the first bad argument decides.
        {{"--verbose", "--seed=abc"}, unrecognized_argument_message},
        {{"--seed=abc", "--verbose"}, bad_seed_message},
        {{"--seed=1", "--cache-dir", "x"}, unrecognized_argument_message},
        {{"--filter"}, unrecognized_argument_message},
        {{"--filter", "*"}, unrecognized_argument_message},
        {{"--help=1"}, unrecognized_argument_message},
        {{"--lists"}, unrecognized_argument_message},
        {{"-help"}, unrecognized_argument_message},
    };
    for (const RefusedCase& c : cases) {
        // Each row needs at least one argument for front(); the row with "" has one, of length
        // zero.
        SCOPED_TRACE(c.args.front());
        const auto parsed = parse(c.args);
        ASSERT_FALSE(parsed->result);
        EXPECT_EQ(parsed->result.error(), c.message);
    }
}

TEST(CommandLine, HelpListAndFilter) {
    // The Parsed returned by parse() is a temporary that lives to the end of the full expression,
    // long enough for the field to be read.
    EXPECT_TRUE(parse({"--help"})->result->help);
    EXPECT_TRUE(parse({"-h"})->result->help);
    EXPECT_FALSE(parse({})->result->help);
    EXPECT_TRUE(parse({"--list"})->result->list);
    EXPECT_FALSE(parse({})->result->filter);
    // The argument strings are destroyed at the end of this statement, so the comparison below
    // also needs the filter text to have been kept outside them.
    const auto filtered = parse({"--filter=a\\:b:-c", "--filter=*x*"});
    EXPECT_EQ(filtered->result->filter, "*x*") << "the last one counts";
    // An empty filter is present and empty, unlike the missing filter of an empty command line.
    EXPECT_EQ(parse({"--filter="})->result->filter, "");
    // --help wins over anything after it that is accepted, not over a refused argument.
    EXPECT_EQ(parse({"--help", "--verbose"})->result.error(), unrecognized_argument_message);
}

TEST(CommandLine, ArgumentsMustFitTheArenaWithTheirZeroBytes) {
    // "vyra_check" takes 11 bytes with its zero byte; "--cache-dir=" and the padding the rest.
    const std::size_t room = ArgumentArena::capacity - 11 - 1;
    // "--cache-dir=" has 12 characters. With a capacity of 8192, room is 8180 and the padding
    // 8168, so the argument takes 8181 bytes with its zero byte and 11 + 8181 fills the arena
    // exactly.
    const std::string fits = "--cache-dir=" + std::string(room - 12, 'p');
    const std::string too_long = fits + "p";

    const auto at_limit = parse({fits});
    ASSERT_TRUE(at_limit->result);
    EXPECT_EQ(at_limit->arena.used, ArgumentArena::capacity);
    EXPECT_EQ(at_limit->result->cache_dir->size(), room - 12);

    EXPECT_EQ(parse({too_long})->result.error(), args_too_long_message);
    // Many short arguments count their zero bytes too: 11 + 2048 * 4 > 8192.
    EXPECT_EQ(parse(std::vector<std::string>(2048, "--s"))->result.error(), args_too_long_message);
    // The size is checked before any argument is read.
    EXPECT_EQ(parse({"--verbose", too_long})->result.error(), args_too_long_message);
}

}  // namespace
}  // namespace vyra_runner
