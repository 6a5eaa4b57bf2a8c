/*
 * Runs a modal QFileDialog in save mode for one request and turns its outcome into a
 * TVXSaveDialogAnswer. A cancelled dialog, or one with no selected file, returns the default
 * answer.
 */
#include "platform/qt/qt_save_dialog.h"

#include <QApplication>
#include <QFileDialog>

#include "platform/qt/qt_open_dialog.h"

namespace vx {

TVXSaveDialogAnswer TVXQtSaveDialog::Run(const TVXSaveDialogRequest& Request) {
  QFileDialog d(QApplication::activeWindow(), QString::fromStdString(Request.Title));
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setFileMode(QFileDialog::AnyFile);
  d.setOption(QFileDialog::HideNameFilterDetails);
  const QStringList filters = VXQtNameFilters(Request.Filter);
  if (!filters.isEmpty()) {
    d.setNameFilters(filters);
    // FilterIndex is 1-based; a value out of range picks the first entry.
    const int i = Request.FilterIndex >= 1 && Request.FilterIndex <= filters.size() ? Request.FilterIndex - 1 : 0;
    d.selectNameFilter(filters[i]);
  }
  if (!Request.DefaultExt.empty()) d.setDefaultSuffix(QString::fromStdString(Request.DefaultExt));
  if (!Request.FileName.empty()) d.selectFile(QString::fromStdString(Request.FileName));
  TVXSaveDialogAnswer answer;
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return answer;
  answer.Accepted = true;
  answer.FileName = d.selectedFiles().front().toStdString();
  // The first match of the selected text in the list, 1-based; 0 if it is not among the filters.
  answer.FilterIndex = int(filters.indexOf(d.selectedNameFilter())) + 1;
  return answer;
}

}  // namespace vx
