#pragma once
// The demo's main window on Qt: a QWidget showing the form's controls as QLabel, QPushButton and
// QCheckBox with the form's texts and fonts, and its views in TVXQtViewHost widgets, all at the
// form's geometry (labels grow to fit their text when the platform's font is wider). Resizing the window lays the form out again (the destination view grows with
// it). Clicks reach the form's handlers; an exception they raise is shown by the application's
// exception display and the window stays usable. A busy cursor is shown while a file loads. A
// right click on a view opens its context menu. Files dropped on the window from a file manager
// open as in "Open..." (the form's DropFiles); the drop is taken as a copy, so the file stays.
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "app/main_form.h"

namespace vx {

class TVXChromasplitWindow : public QWidget {
public:
  explicit TVXChromasplitWindow(QWidget* Parent = nullptr);
  ~TVXChromasplitWindow() override;

  TForm1& Form() { return *fForm; }
  // The widget of a control, by the control's name (null for an unknown name).
  QWidget* ControlWidget(const std::string& Name) const;
  // Shows the window, centred on the screen when the form asks for it.
  void ShowForm();
  // What "Open..." does once a file is chosen, guarded like a click: for a file named at start.
  void OpenFile(const std::string& FileName);
  // The context menu of the view of a control, shown at a screen position.
  void ShowContextMenu(const std::string& ControlName, const QPoint& At);

protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  QWidget* MakeWidget(TVXFormControl& Control);
  static void PlaceWidget(QWidget* Widget, const TVXFormControl& Control);

  std::map<std::string, QWidget*> fWidgets;  // owned by this widget
  std::map<QObject*, std::string> fViewports;  // the views' viewports, by their control's name
  std::unique_ptr<TForm1> fForm;
};

}  // namespace vx
