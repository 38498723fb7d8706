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

std::string junitReport(std::string_view suite_name, const std::vector<CheckOutcome>& outcomes);

}  // namespace vyra_driver
