// qt_viewer: a QMainWindow whose central widget is Vantrix's image view. TVXQtViewHost is an
// ordinary Qt widget (a QAbstractScrollArea) that any Qt application can place in its layouts;
// the TVantrixView it hosts shows, zooms, scrolls and edits the image.
//
//   qt_viewer [FILE]
//
// Ctrl+O opens a file (the library's open dialog with its preview), the wheel zooms around the
// mouse, F fits the image into the window, B toggles painting with a round brush.
#include <vantrix/io/open_dialog.h>
#include <vantrix/io/vantrix_io.h>
#include <vantrix/platform/qt/qt_application.h>
#include <vantrix/platform/qt/qt_view_host.h>
#include <vantrix/view/brush/brush_tool.h>
#include <vantrix/view/vantrix_view.h>

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <memory>
#include <string>

class TViewerWindow : public QMainWindow {
public:
  TViewerWindow() {
    // The host widget is owned by the window; the view draws into it and gets its input.
    host_ = new vx::TVXQtViewHost(this);
    setCentralWidget(host_);
    view_.SetHost(host_);
    view_.SetAsyncLoading(false);
    view_.MouseWheelParams().Action = vx::vxmwZoom;
    view_.MouseWheelParams().ZoomPosition = vx::vxmwMouse;
    view_.BrushTool()->SetBrushSize(20);
    view_.BrushTool()->SetBrushColor(0x0000FF);  // TColor is 0x00BBGGRR: red
    browse_ = view_.MouseInteractGeneral();

    QToolBar* tools = addToolBar("Tools");
    QMenu* file = menuBar()->addMenu("&File");
    QAction* open = file->addAction("&Open...", this, [this] { Open(); });
    open->setShortcut(QKeySequence::Open);
    file->addAction("&Quit", this, &QWidget::close)->setShortcut(QKeySequence::Quit);
    QAction* fit = tools->addAction("Fit", this, [this] { vx::VXQtGuard([this] { view_.Fit(); }); });
    fit->setShortcut(Qt::Key_F);
    QAction* brush = tools->addAction("Brush");
    brush->setCheckable(true);
    brush->setShortcut(Qt::Key_B);
    connect(brush, &QAction::toggled, this, [this](bool on) {
      view_.SetMouseInteractGeneral(on ? vx::TVXMouseInteract{vx::miBrushTool} : browse_);
    });
    tools->insertAction(fit, open);
    resize(900, 650);
  }

  // Loads a file into the view and fits it; a file that does not load is reported with its reason.
  void OpenFile(const std::string& name) {
    vx::VXQtGuard([&] {
      if (!view_.IO()->LoadFromFile(name, true))
        vx::VXQtShowExceptionMessage("Cannot open " + name + ": " + view_.IO()->LoadError());
      view_.Fit();
      setWindowTitle(QString::fromStdString(name) + " - qt_viewer");
    });
  }

private:
  void Open() {
    const std::string name = view_.IO()->ExecuteOpenDialog("Open image", 0, 0, false, vx::vxsfImagesOnly);
    if (!name.empty()) OpenFile(name);
  }

  vx::TVXQtViewHost* host_;
  vx::TVantrixView view_;  // destroyed before the window's child widgets, its host among them
  vx::TVXMouseInteract browse_;
};

int main(int argc, char** argv) {
  vx::TVXQtApplication app(argc, argv);  // shows exceptions from event handlers in a message box
  vx::VXQtInstallPlatform();             // screen facts, system colours and the open dialog
  TViewerWindow window;
  window.show();
  if (argc > 1) {
    const std::string file = argv[1];
    QTimer::singleShot(0, &window, [&window, file] { window.OpenFile(file); });
  }
  return app.exec();
}
