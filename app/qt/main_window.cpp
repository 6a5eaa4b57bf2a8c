#include "app/qt/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFont>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/qt/qt_application.h"
#include "platform/qt/qt_view_host.h"

namespace vx {

namespace {

QFont FontOf(const TVXFont& f) {
  QFont q(QString::fromStdString(f.Name));
  // The form's sizes are pixels of a 96-per-inch design; one pixel is one logical pixel here.
  if (f.Height < 0)
    q.setPixelSize(-f.Height);
  else if (f.Height > 0)
    q.setPixelSize(std::max(1, f.Height * 3 / 4));  // a cell height holds about 4/3 of the em
  q.setBold(f.Bold);
  return q;
}

// The local files among the URLs a drop carries, in order; other URLs and other data are left out.
std::vector<std::string> DroppedFiles(const QMimeData* Data) {
  std::vector<std::string> files;
  if (!Data || !Data->hasUrls()) return files;
  for (const QUrl& url : Data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

// Takes a drag that carries a file to open, as a copy (a move would let the file manager remove
// the file); ignores any other.
bool TakeDrop(QDropEvent* e) {
  if (!(e->possibleActions() & Qt::CopyAction) || TForm1::DroppedFileToOpen(DroppedFiles(e->mimeData())).empty()) {
    e->ignore();
    return false;
  }
  e->setDropAction(Qt::CopyAction);
  e->accept();
  return true;
}

}  // namespace

TVXChromasplitWindow::TVXChromasplitWindow(QWidget* Parent) : QWidget(Parent) {
  TVXFormHosts hosts;
  hosts.Create = [this](const TVXFormControl& c) -> std::unique_ptr<IVXControlHost> {
    auto host = std::make_unique<TVXQtViewHost>(this);
    host->setObjectName(QString::fromStdString(c.Name()));
    // A right click on the image opens the view's context menu ("Save Image..."): see eventFilter.
    host->viewport()->installEventFilter(this);
    fViewports[host->viewport()] = c.Name();
    host->setGeometry(c.Left(), c.Top(), c.Width(), c.Height());
    fWidgets[c.Name()] = host.get();
    return host;
  };
  hosts.Place = [this](const TVXFormControl& c, IVXControlHost*) {
    if (QWidget* w = ControlWidget(c.Name())) PlaceWidget(w, c);
  };
  fForm = std::make_unique<TForm1>(std::move(hosts));
  TForm1& form = *fForm;

  setObjectName(QString::fromStdString(form.Name()));
  setWindowTitle(QString::fromStdString(form.Window().Caption));
  setFont(FontOf(form.Window().Font));
  setAcceptDrops(true);
  for (TVXFormControl* c : form.Controls())
    if (c->Kind() != ckImageView) MakeWidget(*c);

  // Focus moves through the controls in their tab order.
  std::vector<TVXFormControl*> stops;
  for (TVXFormControl* c : form.Controls())
    if (c->TabOrder() >= 0) stops.push_back(c);
  std::stable_sort(stops.begin(), stops.end(),
                   [](const TVXFormControl* a, const TVXFormControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (size_t i = 1; i < stops.size(); ++i)
    QWidget::setTabOrder(ControlWidget(stops[i - 1]->Name()), ControlWidget(stops[i]->Name()));

  form.OnBusy = [](bool Busy) {
    if (Busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  // A chosen file that did not load is reported in a message box, as a failure to open it is.
  form.OnLoadFailed = [](const std::string& Message) { VXQtShowExceptionMessage(Message); };
  form.OnPasteFailed = [](const std::string& Message) { VXQtShowExceptionMessage(Message); };
  form.OnSaveFailed = [](const std::string& Message) { VXQtShowExceptionMessage(Message); };
  resize(form.Window().ClientWidth, form.Window().ClientHeight);
  form.SetClientSize(form.Window().ClientWidth, form.Window().ClientHeight);
}

TVXChromasplitWindow::~TVXChromasplitWindow() {
  // The form frees its views and their host widgets while this widget still exists.
  fForm.reset();
}

QWidget* TVXChromasplitWindow::MakeWidget(TVXFormControl& Control) {
  const QString text = QString::fromStdString(Control.Caption());
  QWidget* w = nullptr;
  switch (Control.Kind()) {
    case ckLabel:
      w = new QLabel(text, this);
      break;
    case ckButton: {
      auto* b = new QPushButton(text, this);
      connect(b, &QPushButton::clicked, this, [&Control] { VXQtGuard([&] { Control.Click(); }); });
      w = b;
      break;
    }
    case ckCheckBox: {
      auto* b = new QCheckBox(text, this);
      b->setChecked(Control.Checked());
      connect(b, &QCheckBox::clicked, this, [&Control](bool Checked) { VXQtGuard([&] { Control.SetChecked(Checked); }); });
      w = b;
      break;
    }
    case ckImageView:
      return nullptr;
  }
  w->setObjectName(QString::fromStdString(Control.Name()));
  if (!(Control.Font() == fForm->Window().Font)) w->setFont(FontOf(Control.Font()));
  if (Control.TabOrder() < 0) w->setFocusPolicy(Qt::NoFocus);
  fWidgets[Control.Name()] = w;
  PlaceWidget(w, Control);
  return w;
}

// Labels size themselves to their text, as the form's labels do: the designed size holds the
// text in the designed font, and a label never gets smaller than that.
void TVXChromasplitWindow::PlaceWidget(QWidget* Widget, const TVXFormControl& Control) {
  QSize size(Control.Width(), Control.Height());
  if (Control.Kind() == ckLabel) size = size.expandedTo(Widget->sizeHint());
  Widget->setGeometry(QRect(QPoint(Control.Left(), Control.Top()), size));
}

QWidget* TVXChromasplitWindow::ControlWidget(const std::string& Name) const {
  auto it = fWidgets.find(Name);
  return it == fWidgets.end() ? nullptr : it->second;
}

void TVXChromasplitWindow::ShowForm() {
  const TVXFormWindow& w = fForm->Window();
  if (w.Position == poScreenCenter) {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect a = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
    const TPoint p = VXCenteredOrigin(TRect{a.left(), a.top(), a.right() + 1, a.bottom() + 1}, width(), height());
    move(p.X, p.Y);
  } else {
    move(w.Left, w.Top);
  }
  show();
}

// The view host takes every mouse press for its view (a right press included), so Qt sends no
// context-menu event for a click: the menu opens when the right button is released over a view,
// once the view has had its press and release, or on the keyboard's menu key.
bool TVXChromasplitWindow::eventFilter(QObject* Watched, QEvent* Event) {
  const auto view = fViewports.find(Watched);
  if (view == fViewports.end()) return QWidget::eventFilter(Watched, Event);
  auto* area = static_cast<QWidget*>(Watched);
  if (Event->type() == QEvent::MouseButtonRelease) {
    auto* m = static_cast<QMouseEvent*>(Event);
    if (m->button() == Qt::RightButton && area->rect().contains(m->position().toPoint())) {
      const QPoint at = m->globalPosition().toPoint();
      const std::string name = view->second;
      // After the host has passed the release on to the view.
      QMetaObject::invokeMethod(this, [this, name, at] { VXQtGuard([&] { ShowContextMenu(name, at); }); }, Qt::QueuedConnection);
    }
  } else if (Event->type() == QEvent::ContextMenu &&
             static_cast<QContextMenuEvent*>(Event)->reason() == QContextMenuEvent::Keyboard) {
    const std::string name = view->second;
    VXQtGuard([&] { ShowContextMenu(name, area->mapToGlobal(area->rect().center())); });
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TVXChromasplitWindow::ShowContextMenu(const std::string& ControlName, const QPoint& At) {
  for (TVXFormControl* c : fForm->Controls()) {
    if (c->Name() != ControlName || !c->View()) continue;
    QMenu menu(this);
    for (auto& item : fForm->ContextMenuOf(*c->View())) {
      QAction* a = menu.addAction(QString::fromStdString(item.Caption));
      connect(a, &QAction::triggered, this, [choose = item.Choose] { VXQtGuard([&] { choose(); }); });
    }
    menu.exec(At);
    return;
  }
}

void TVXChromasplitWindow::OpenFile(const std::string& FileName) {
  VXQtGuard([&] { fForm->OpenFile(FileName); });
}

void TVXChromasplitWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (fForm) fForm->SetClientSize(e->size().width(), e->size().height());
}

void TVXChromasplitWindow::dragEnterEvent(QDragEnterEvent* e) { TakeDrop(e); }

void TVXChromasplitWindow::dragMoveEvent(QDragMoveEvent* e) { TakeDrop(e); }

void TVXChromasplitWindow::dropEvent(QDropEvent* e) {
  if (!TakeDrop(e)) return;
  // Opened once the drop is over, so the file manager does not wait for the load; the window
  // comes forward, so a message box about the file shows over it.
  activateWindow();
  QTimer::singleShot(0, this, [this, files = DroppedFiles(e->mimeData())] {
    VXQtGuard([&] { fForm->DropFiles(files); });
  });
}

}  // namespace vx
