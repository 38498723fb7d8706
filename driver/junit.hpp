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

// The report of a run that started at `timestamp` (ISO 8601 in UTC, "2026-12-15T08:21:00").
std::string junitReport(std::string_view suite_name, const std::vector<CheckOutcome>& outcomes,
                        std::string_view timestamp);

}  // namespace vyra_driver
