#include "golden.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>

namespace vyra_test {

std::string normalised(std::string_view text) {
    std::string masked;
    // Plain replacement first: a source path may hold characters that a regex would read.
    const std::string prefix = VYRA_SOURCE_DIR "/";
    for (std::size_t start = 0;;) {
        const std::size_t found = text.find(prefix, start);
        masked.append(text.substr(start, found - start));
        if (found == std::string_view::npos) break;
        start = found + prefix.size();
    }
    // "{file}:{line}:{column}: 0x{address} in {function}" of the error return trace, at the
    // start of a line or of an XML element's text (a JUnit failure's body).
    masked = std::regex_replace(masked, std::regex(R"((^|\n|>)([^\n:<>]+):[0-9]+:([0-9]+): 0x)"),
                                "$1$2:<line>:$3: 0x");
    // "    at {function} ({file}:{line}) [0x{address}]" of a stack trace.
    masked = std::regex_replace(masked, std::regex(R"(:[0-9]+\) \[)"), ":<line>) [");
    masked = std::regex_replace(masked, std::regex(R"(\bthread [0-9]+ panic: )"),
                                "thread <tid> panic: ");
    masked = std::regex_replace(masked, std::regex(R"(0x[0-9a-f]+)"), "0x<addr>");
    // The standard library's headers lie where the toolchain put them.
    masked = std::regex_replace(masked, std::regex(R"(\(/[^ ()]*/c\+\+/[0-9][^/ ()]*/)"),
                                "(<toolchain>/");
    masked = std::regex_replace(masked, std::regex(R"(time="[0-9.]+")"), "time=\"<time>\"");
    masked = std::regex_replace(masked, std::regex(R"(    at [^ (]+ \[0x<addr>\]\n)"), "");
    // How many of the runner's frames are folded depends on the compiler's inlining.
    return std::regex_replace(masked,
                              std::regex(R"(    \.\.\. [0-9]+ frames? of the check runner\n)"),
                              "    ... <n> frames of the check runner\n");
}

std::string comparableColumns(std::string_view text) {
#if defined(__clang__)
    return std::regex_replace(std::string(text), std::regex(R"(:<line>:[0-9]+: 0x)"),
                              ":<line>:<col>: 0x");
#else
    return std::string(text);
#endif
}

namespace {

#if defined(__clang__)
// Where a clang build keeps the golden files whose traces clang writes otherwise than GCC (it
// names functions of internal linkage in full where GCC gives their bare names): "clang/" beside
// the GCC one.
std::string clangVariant(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos
               ? "clang/" + path
               : path.substr(0, slash + 1) + "clang/" + path.substr(slash + 1);
}
#endif

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

::testing::AssertionResult matchesGolden(std::string_view actual, const std::string& gcc_path) {
    const char* update_variable = std::getenv("VYRA_UPDATE_GOLDEN");
    const bool update = update_variable != nullptr && std::string_view(update_variable) == "1";
    std::string path = gcc_path;
#if defined(__clang__)
    // The clang variant where there is one; an update makes one where clang's output differs.
    const std::optional<std::string> gcc_golden = readFile(gcc_path);
    if (readFile(clangVariant(gcc_path)) ||
        (update && gcc_golden && comparableColumns(*gcc_golden) != comparableColumns(actual)))
        path = clangVariant(gcc_path);
    // The GCC file holds GCC's columns: a clang update never rewrites it.
    if (update && path == gcc_path && gcc_golden)
        return ::testing::AssertionSuccess() << gcc_path << " holds clang's output but columns";
#endif
    if (update) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        if (!out) return ::testing::AssertionFailure() << "cannot rewrite " << path;
        return ::testing::AssertionSuccess() << "rewrote " << path;
    }
    const std::optional<std::string> read = readFile(path);
    if (!read) return ::testing::AssertionFailure() << "cannot read the golden file " << path;
    const std::string& golden = *read;
    if (comparableColumns(golden) == comparableColumns(actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the output differs from " << path
                                         << " (VYRA_UPDATE_GOLDEN=1 rewrites it)\n--- golden\n"
                                         << golden << "\n--- actual\n"
                                         << actual;
}

}  // namespace vyra_test
