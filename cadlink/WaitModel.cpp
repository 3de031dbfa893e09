/*
 * Keeps the state of a wait for an exchange file, driven from outside by Tick and Abort. Whichever
 * ends the wait first fixes the result, and later calls change nothing. Caption and Label are
 * worked out from the tick count at every call, so a window has to read them again after a tick.
 */
#include "cadlink/WaitModel.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "base/Messages.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkState.h"

namespace rastrel {

int ProbeExchangeFile(const QString& file, int mode) {
  if (file.isEmpty() || !QFileInfo::exists(file)) return 0;
  if (mode == 1) return 1;
  const auto lines = ReadExchangeLines(file);
  return lines && !lines->isEmpty() ? 2 : 0;
}

TWaitModel::TWaitModel(WaitRequest request) : request_(std::move(request)) {
  if (request_.info.isEmpty()) request_.info = Msg(QStringLiteral("WaitFrmLabel"), QStringLiteral("Operacja w toku..."));
}

void TWaitModel::Tick() {
  if (finished_) return;
  ++ticks_;
  // The file is looked at before the host, so an answer written just before the CAD program left
  // still counts.
  const int found = ProbeExchangeFile(request_.file, request_.mode);
  if (found > 0) {
    finished_ = true;
    result_ = found;
  } else if (request_.hostAlive && !request_.hostAlive()) {
    finished_ = true;
    result_ = 0;
  }
}

void TWaitModel::Abort() {
  if (finished_) return;
  finished_ = true;
  result_ = 0;
}

QString TWaitModel::Caption() const {
  // Reaching the limit changes the texts but does not end the wait: with limit 12 the twelfth tick
  // switches them.
  if (request_.kind == 1 && LimitReached()) return ztApplicationTitle();
  return Msg(QStringLiteral("WaitFrmCaption"), QStringLiteral("Oczekiwanie..."));
}

QString TWaitModel::Label() const {
  if (request_.kind != 1 || !LimitReached()) return request_.info;
  if (!request_.limitText.isEmpty()) return request_.limitText;
  return request_.info + QLatin1Char(' ') +
         Msg(QStringLiteral("WaitFrmMsg1"),
             QStringLiteral("Limit czasu został przekroczony, możesz przerwać tę operację, jeśli nie można jej wykonać."));
}

QString ztApplicationTitle() {
  const QString title = Zt().applicationTitle;
  return title.isEmpty() ? QStringLiteral("Rastrel") : title;
}

}  // namespace rastrel
