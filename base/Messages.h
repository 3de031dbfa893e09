#pragma once
// Keyed messages and message boxes for code that has no window of its own.
// Every text shown to the user is looked up by key with a Polish default;
// the translator (TLanguage) plugs in here, and the GUI plugs in the boxes,
// so non-visual modules and their tests need neither.
#include <QString>
#include <functional>

namespace rastrel {

// The program-wide message function: the translated text of the key, or the
// default, with "#13" as a carriage return and "#10" as a line feed; "???"
// when the result is empty.
QString Msg(const QString& key, const QString& defaultText);

using MessageTranslator = std::function<QString(const QString& key, const QString& defaultText)>;
// Installs the translator behind Msg (none: the default text is used).
void SetMessageTranslator(MessageTranslator translator);

// "#13" -> CR and "#10" -> LF.
QString ExpandLineBreaks(const QString& text);

enum class MessageKind { Info, Warning, Error, Question };
enum class MessageButtons { Ok, OkHelp, OkCancel, YesNo, YesNoCancel, YesCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No, Help };

struct MessageRequest {
  MessageKind kind = MessageKind::Info;
  QString text{};  // every member has an initializer: callers brace-initialise the first few
  MessageButtons buttons = MessageButtons::Ok;
  int helpContext = 0;
  // The box's caption as the caller gives it ("?", "Informacja", ...);
  // empty: "Error" for errors, else "Info".
  QString caption{};
};

// The caption the box of a request shows.
QString MessageCaption(const MessageRequest& request);

// Shows a message box with the request's caption.
MessageAnswer ShowMessage(const MessageRequest& request);
inline MessageAnswer ShowError(const QString& text) { return ShowMessage({MessageKind::Error, text}); }
inline MessageAnswer ShowInfo(const QString& text) { return ShowMessage({MessageKind::Info, text}); }

using MessagePresenter = std::function<MessageAnswer(const MessageRequest&)>;
// The GUI installs real boxes; without one, messages go to standard error
// and the answer is Ok (or Yes). Tests install a recorder. Returns the
// previous presenter.
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

}  // namespace rastrel
