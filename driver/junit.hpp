#pragma once

// The JUnit XML report that CI systems read.

#include <string>
#include <string_view>
#include <vector>

#include "driver/outcome.hpp"

namespace vyra_driver {

// Text made safe for XML 1.0 character data and attribute values: markup characters become
// entities, and bytes that are not well-formed UTF-8 or characters XML does not allow (most
// control characters) become U+FFFD.
// Inside attribute values line breaks and tabs become character references, so that they
// survive attribute-value normalisation.
enum class XmlPlace { text, attribute };
std::string escapeXml(std::string_view text, XmlPlace place = XmlPlace::text);

// A run as the report shows it: one <testsuite> per round of --repeat or --until-fail (with
// its round in <properties>), each with the checks that round ran.
struct JunitRun {
    std::string suite_name;  // the server's executable, "vyra_check"
    std::string hostname;
    std::size_t rounds = 1;                // the rounds asked for
    std::vector<std::string> timestamps;   // each round's start, ISO 8601 in UTC
    std::vector<CheckReport> outcomes;     // every round's, each with its round
    std::vector<ServerEnd> server_ends{};  // every round's servers that ended where no check ran
};

// A failure carries the assertion's message (or the error's name) and the error return trace
// as its text; a crash and a timeout carry what the check wrote. A server that ended where no
// check ran is a test case of its own, "vyra_driver" "check server N", with an <error> of type
// "server ended": the check that replied before keeps its verdict.
std::string junitReport(const JunitRun& run);

}  // namespace vyra_driver
