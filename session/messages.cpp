/*
 * Turns the way a run ended into box text: a failure's kind picks a fixed sentence or one built
 * from its path and reason, while a finished run's counts become closing lines that ClosingMessage
 * pairs with a title and severity.
 */
#include "session/messages.hpp"

#include "engine/text.hpp"

namespace recipe {

Message FailureMessage(const RunFailure& failure) {
  Message message{{}, kErrorTitle, Severity::kError};
  // The verb brings its own trailing space, since the path follows it directly.
  const auto because = [&](std::u32string_view verb) {
    return std::u32string(verb) + failure.path + U": " + failure.reason;
  };
  // There is no default: a kind without a case here would give a box with empty text.
  switch (failure.kind) {
    case RunFailure::Kind::kNotFound:
      message.text = kNotFoundText;
      break;
    case RunFailure::Kind::kCannotOpen:
      message.text = because(U"Cannot open ");
      break;
    case RunFailure::Kind::kCannotRead:
      message.text = because(U"Cannot read ");
      break;
    case RunFailure::Kind::kCannotWrite:
      message.text = because(U"Cannot write ");
      break;
    case RunFailure::Kind::kIsTheSource:
      message.text = U"The destination file is the same as the source file.";
      break;
    case RunFailure::Kind::kIsTheItemFile:
      message.text = U"The destination file is the same as the item data file.";
      break;
    case RunFailure::Kind::kOutOfMemory:
      message.text = U"Out of memory";
      break;
  }
  return message;
}

std::u32string ClosingText(const RunOutcome& outcome, std::int64_t listed, LogPlace place) {
  const std::u32string_view see =
      place == LogPlace::kStatusBox ? U" (see Status)." : U" (see the log).";
  // The count is the caller's, not outcome.converted: with listed 5, converted 0 and skipped 2 the
  // text says 5 recipes, 2 lines not converted and an unchanged destination.
  std::u32string text = U"Converted " + NumberText(listed) + U" Recipes.";
  if (outcome.skipped > 0) {
    text += U"\nLines not converted: " + NumberText(outcome.skipped) + std::u32string(see);
    if (outcome.converted == 0) text += U"\nThe destination file was not changed.";
  }
  if (place == LogPlace::kLog && outcome.items_not_loaded > 0) {
    text +=
        U"\nItem lines not loaded: " + NumberText(outcome.items_not_loaded) + std::u32string(see);
  }
  return text;
}

Message ClosingMessage(const RunOutcome& outcome, std::int64_t listed) {
  // Item lines not loaded neither show here nor raise the severity.
  return {ClosingText(outcome, listed, LogPlace::kStatusBox), kProductTitle,
          outcome.skipped > 0 ? Severity::kWarning : Severity::kInformation};
}

}  // namespace recipe
