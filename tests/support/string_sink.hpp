#pragma once

#include <span>
#include <string>
#include <string_view>

#include "runner/services/text_sink.hpp"

namespace vyra_test {

// A sink for the runner services that appends everything written to it to `*text`.
inline vyra_runner::TextSink stringSink(std::string* text) {
    return {[](void* context, std::span<const std::string_view> pieces) {
                for (const std::string_view piece : pieces)
                    *static_cast<std::string*>(context) += piece;
            },
            text};
}

}  // namespace vyra_test
