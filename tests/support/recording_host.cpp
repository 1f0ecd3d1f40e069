#include "tests/support/recording_host.hpp"

namespace recipe::test {

void RecordingHost::ShowMessage(std::u32string_view text, std::u32string_view title,
                                MessageStyle style) {
  messages.push_back({std::u32string(text), std::u32string(title), style});
}

}  // namespace recipe::test
