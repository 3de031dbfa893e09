/*
 * Checks how a message text is chosen and shown, using a replaceable translator and presenter so
 * that no dialog opens.
 */
#include <gtest/gtest.h>

#include "base/Messages.h"

using namespace rastrel;

TEST(Messages, DefaultTextWithLineBreaksAndTranslatorAndPresenter) {
  SetMessageTranslator({});
  EXPECT_EQ(Msg("msg0", "a#13b#10c"), "a\rb\nc");
  // An empty default with no translator gives a visible placeholder, not an empty message.
  EXPECT_EQ(Msg("x", ""), "???");
  SetMessageTranslator([](const QString& key, const QString& def) {
    return key == "msg4" ? QStringLiteral("Unrecognised") : ExpandLineBreaks(def);
  });
  EXPECT_EQ(Msg("msg4", "Nie rozpoznano"), "Unrecognised");
  SetMessageTranslator({});

  std::vector<MessageRequest> shown;
  auto previous = SetMessagePresenter([&](const MessageRequest& r) {
    shown.push_back(r);
    return MessageAnswer::Cancel;
  });
  EXPECT_EQ(ShowError("boom"), MessageAnswer::Cancel);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, MessageKind::Error);
  EXPECT_EQ(shown[0].text, "boom");
  // The presenter holds a reference to the local list, so it must be replaced before the list goes
  // away.
  SetMessagePresenter(previous);
}
