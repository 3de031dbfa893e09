#pragma once
// A label that opens a link when clicked: the "Info" links beside the
// coordinate-system fields, links of the about and terms windows. Only
// http, https, ftp and mailto addresses are handed to the desktop; the
// address may come from a file, and anything else (a local program, a
// file:, a custom scheme) gets a message instead of being opened.
#include <QColor>
#include <QLabel>
#include <functional>

namespace rastrel {

enum class TUrlType { Http, Mail, Ftp, Custom };

class TRUrllabel : public QLabel {
  Q_OBJECT

 public:
  explicit TRUrllabel(QWidget* parent = nullptr);
  TRUrllabel(const QString& caption, QWidget* parent);

  QString URL;
  TUrlType UrlType = TUrlType::Http;
  QString CustomUrlType;  // the prefix for Custom
  QColor ActiveColor = Qt::red;
  bool DetectMouse = true;
  std::function<void(TRUrllabel&)> OnMouseEnter;
  std::function<void(TRUrllabel&)> OnMouseLeave;

  const QString& MailSubject() const { return mailSubject_; }
  // Only for the Mail type; otherwise a message and the old subject stays.
  void SetMailSubject(const QString& subject);

  // The address a click opens: "http://" + URL, "mailto:" + URL +
  // "?Subject=" + subject, "ftp://" + URL or CustomUrlType + URL. A URL that
  // already starts with its scheme ("https://...", "mailto:...") is kept.
  QString Target() const;
  // Opens Target() when its scheme is http, https, ftp or mailto; otherwise
  // shows "RUrllabelMsg2". False when nothing was opened.
  bool Open();

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void SetFontColor(const QColor& color);
  QString mailSubject_;
};

}  // namespace rastrel
