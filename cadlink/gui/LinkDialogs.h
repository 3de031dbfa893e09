#pragma once
// The link's dialogs as thin windows over their models: the wait window
// (TWaitFrm), detection (TZentriodetectFrm), the platform choice
// (TZentrioselectFrm), the error dialog (TZentriorunerrFrm) and the settings
// (TZentriocplFrm). InstallLinkDialogs plugs them into the link.
#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace rastrel {

class TWaitModel;
class TZentriodetectModel;
class TZentriocplModel;

class TWaitFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TWaitFrm(TWaitModel& model, QWidget* parent = nullptr);
  QLabel* Label = nullptr;
  QPushButton* ButtonAbort = nullptr;  // "Przerwij"
  QTimer* Timer = nullptr;             // one tick a second
  void TimerTick();
  // Runs the wait modally: hidden while out of view (user input to the
  // program's other windows is held back meanwhile), on top and wholly on
  // screen once in view. The model's result.
  int Run();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Refresh();
  void ComeIntoView();
  TWaitModel& model_;
  bool holdingInput_ = false;
};

class TZentriodetectFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TZentriodetectFrm(TZentriodetectModel& model, QWidget* parent = nullptr);
  QLabel* Label = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* ButtonSelect = nullptr;  // "Przerwij, samodzielnie wybiorę platformę CAD..."
  QTimer* Timer = nullptr;              // 100 ms
  void TimerTick();

 private:
  TZentriodetectModel& model_;
};

class TZentrioselectFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TZentrioselectFrm(const QStringList& titles, QWidget* parent = nullptr);
  QListWidget* ListBox = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;
};

class TZentriorunerrFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TZentriorunerrFrm(QWidget* parent = nullptr);
  QLabel* Label = nullptr;
  QLabel* LinkSupport = nullptr;      // "Pomoc techniczna..."
  QPushButton* ButtonQuit = nullptr;  // "Zakończ"
  QPushButton* ButtonSetup = nullptr; // "Ustawienia CAD..."
  bool SetupChosen = false;
};

class TZentriocplFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TZentriocplFrm(TZentriocplModel& model, QWidget* parent = nullptr);
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonUp = nullptr;
  QPushButton* ButtonDown = nullptr;
  QListWidget* ListOrder = nullptr;
  QLabel* LabelModeInfo = nullptr;

 private:
  void Refresh();
  TZentriocplModel& model_;
};

// Plugs the dialogs into the link's hooks.
void InstallLinkDialogs();

}  // namespace rastrel
