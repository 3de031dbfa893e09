/*
 * Builds the dialog that shows the program's name, its version and the credit of the PROJ library.
 * The constructor cuts the version out of ProgramTitle and takes the credit from ProjCreditText,
 * which joins an introduction in the chosen language to licence terms that stay in English. The
 * widgets are created and named first, then laid out, and the translation runs last.
 */
#include "app/AboutBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "crs/AxisOrder.h"
#include "gui/Lang.h"
#include "app/ProgramInfo.h"

namespace rastrel {

namespace {

// Plain ASCII, so fromLatin1 in ProjCreditText reproduces it exactly. The adjacent literals join
// into one string whose only line breaks are the "\n\n" pairs; the text box wraps the rest.
const char* const kMitTerms =
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
    "associated documentation files (the \"Software\"), to deal in the Software without restriction, including "
    "without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell "
    "copies of the Software, and to permit persons to whom the Software is furnished to do so, subject to the "
    "following conditions:\n\n"
    "The above copyright notice and this permission notice shall be included in all copies or substantial "
    "portions of the Software.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT "
    "LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO "
    "EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER "
    "IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE "
    "USE OR OTHER DEALINGS IN THE SOFTWARE.";

}  // namespace

QString ProjCreditText(bool polish) {
  const QString release = ProjRelease();
  const QString intro =
      polish ? QStringLiteral("Program korzysta z biblioteki PROJ do przeliczeń współrzędnych (https://proj.org, %1).\n"
                              "Copyright (c) 2000, Frank Warmerdam, oraz współautorzy PROJ.\n"
                              "Biblioteka jest udostępniona na licencji MIT o następującej treści:\n\n")
             : QStringLiteral("This program uses the PROJ library for coordinate transformations (https://proj.org, %1).\n"
                              "Copyright (c) 2000, Frank Warmerdam, and the PROJ contributors.\n"
                              "The library is distributed under the MIT licence:\n\n");
  // The release replaces %1 before the terms are appended, so arg does not search the licence text
  // for place markers.
  return intro.arg(release) + QString::fromLatin1(kMitTerms);
}

TAboutBox::TAboutBox(bool polish, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(polish ? QStringLiteral("O programie") : QStringLiteral("About"));
  auto* layout = new QVBoxLayout(this);
  ProductName = new QLabel(QStringLiteral("Rastrel"), this);
  ProductName->setObjectName(QStringLiteral("ProductName"));
  QFont big = ProductName->font();
  // Scaled from the label's own font: 10 points become 16.
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  ProductName->setFont(big);
  // "Rastrel v" has 9 characters, so mid(9) turns "Rastrel v1.2.6" into "1.2.6". The prefix must
  // stay in step with ProgramTitleBase, or the cut falls in the wrong place.
  Version = new QLabel((polish ? QStringLiteral("Wersja ") : QStringLiteral("Version ")) +
                           ProgramTitle().mid(QStringLiteral("Rastrel v").size()),
                       this);
  Version->setObjectName(QStringLiteral("Version"));
  Comments = new QPlainTextEdit(ProjCreditText(polish), this);
  Comments->setObjectName(QStringLiteral("Comments"));
  Comments->setReadOnly(true);
  Comments->setMinimumSize(420, 200);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(ProductName);
  layout->addWidget(Version);
  layout->addWidget(Comments);
  layout->addWidget(buttons);
  // Comes after the widgets exist and carry their object names.
  ProgramLanguage().Translate();
}

}  // namespace rastrel
