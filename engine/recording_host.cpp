/*
 * Records each message as owned string copies, so entries outlive the views passed in.
 */
#include "engine/recording_host.hpp"

namespace recipe {

void RecordingHost::ShowMessage(std::wstring_view text, std::wstring_view title,
                                MessageStyle style) {
  messages.push_back({std::wstring(text), std::wstring(title), style});
}

}  // namespace recipe
