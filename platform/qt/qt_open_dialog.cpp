/*
 * Builds the open dialog: a QFileDialog set up from the request, with a TVXQtPreviewPane added to
 * the layout for the preview kind. The dialog's currentChanged signal drives the pane's ShowFile.
 * ShowFile asks the preview logic to select the file, then shows either one image in a
 * TVantrixView inside a TVXQtViewHost or a list of frame thumbnails drawn through RenderPart.
 * Calls into the logic and the views go through VXQtGuard, so a failing load or render is shown as
 * a message and the dialog stays open. Once exec returns, Answer reads the result, the files and
 * the filter entry from the dialog.
 */
#include "platform/qt/qt_open_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bitmap/bitmap.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_view_host.h"
#include "view/vantrix_view.h"

namespace vx {

namespace {

// Entries of ZoomCombo, in percent. Having no entry selected (index -1) means the image is fitted.
constexpr int kZoomSteps[] = {25, 50, 75, 100, 125, 150, 175, 200, 300, 400};
// Icon size of each frame thumbnail in the frame list, and the list's spacing.
constexpr int kThumbW = 175, kThumbH = 189, kThumbBorder = 4;

// The part Part (widget coordinates) of Bitmap drawn into ImageRect, as a picture of Part's size.
QImage RenderPart(TVXBitmap& Bitmap, const QRect& ImageRect, const QRect& Part) {
  // An empty part or bitmap yields a null QImage.
  if (Part.isEmpty() || Bitmap.Width() <= 0 || Bitmap.Height() <= 0) return {};
  TVXBitmap dst;
  dst.SetLocation(vxMemory);
  if (!dst.Allocate(Part.width(), Part.height(), vx24RGB)) return {};
  // Offsetting the target by ImageRect's origin minus Part's origin draws the whole bitmap scaled
  // to ImageRect while only Part's pixels land in dst. e.g. ImageRect at (10,10) and Part at
  // (30,30) place the image at (-20,-20).
  Bitmap.RenderToTVXBitmap(dst, nullptr, nullptr, nullptr, ImageRect.x() - Part.x(), ImageRect.y() - Part.y(),
                           ImageRect.width(), ImageRect.height(), 0, 0, Bitmap.Width(), Bitmap.Height(), false, true,
                           255, rfFastLinear, true, vxlNormal, 1.0);
  QImage img(Part.width(), Part.height(), QImage::Format_BGR888);
  // Rows are copied one at a time, Part.width() * 3 bytes each, so each side's own row addressing
  // is respected.
  for (int y = 0; y < Part.height(); ++y)
    std::memcpy(img.scanLine(y), dst.ScanLine(y), static_cast<size_t>(Part.width()) * 3);
  return img;
}

// Bitmap W x H reduced (never enlarged) to fit Box, centred in it.
QRect FitRect(int W, int H, const QRect& Box) {
  if (W <= 0 || H <= 0 || Box.isEmpty()) return {};
  // Takes the smallest of 1, the width ratio and the height ratio. e.g. a 350 x 189 frame in a 175
  // x 189 box scales by 0.5 to 175 x 95 (94.5 rounded) and is placed 47 pixels down.
  const double scale = std::min({1.0, double(Box.width()) / W, double(Box.height()) / H});
  // At least 1 pixel each way, so a very thin image does not vanish.
  const int w = std::max(1, static_cast<int>(std::lround(W * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(H * scale)));
  return QRect(Box.x() + (Box.width() - w) / 2, Box.y() + (Box.height() - h) / 2, w, h);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QStringList VXQtNameFilters(const std::string& Filter) {
  QStringList out;
  // The ';'-separated masks of each entry become space-separated; e.g. text "Images" with
  // "*.png;*.jpg" gives "Images (*.png *.jpg)".
  for (const TVXFilterEntry& e : VXSplitFilter(Filter)) {
    QString masks = Q(e.Masks);
    masks.replace(';', ' ');
    out << Q(e.Text) + " (" + masks.simplified() + ")";
  }
  return out;
}

QImage VXQtRenderBitmap(TVXBitmap& Bitmap, int W, int H) {
  // Image rect and part are the same rectangle, so the whole bitmap is scaled to W x H.
  const QRect r(0, 0, W, H);
  return RenderPart(Bitmap, r, r);
}

// ---- the image -------------------------------------------------------------------------------

namespace {

// A view as the preview shows images: no border of its own inside the pane, the window colour
// around the image, smooth reduction.
void SetUpPreviewView(TVantrixView& View, TVXQtViewHost& Host) {
  View.SetBorderStyle(bsNone);
  View.SetBackground(clWindow);
  View.SetZoomFilter(rfFastLinear);
  View.SetAutoShrink(true);
  View.SetHost(&Host);
}

// Zoom in percent; 0 fits the image into the view (reduced, never enlarged).
void SetPreviewZoom(TVantrixView& View, int Percent) {
  // A fixed percentage switches auto shrink off before zooming. Fitting switches it back on and
  // updates the view.
  if (Percent > 0) {
    View.SetAutoShrink(false);
    View.SetZoom(Percent);
  } else {
    View.SetAutoShrink(true);
    View.Update();
  }
}

// Shows a copy of Bitmap (null or empty: nothing).
void ShowInPreviewView(TVantrixView& View, TVXBitmap* Bitmap) {
  // A null or empty bitmap blanks the view and leaves its previous image unused.
  if (!Bitmap || Bitmap->IsEmpty()) {
    View.Blank();
    return;
  }
  View.VXBitmap()->Assign(Bitmap);
  View.ImageChange(0);
  View.Update();
}

}  // namespace

// ---- the pane --------------------------------------------------------------------------------

TVXQtPreviewPane::TVXQtPreviewPane(IVXOpenDialogPreview& Logic, bool Large, bool AlwaysAnimate, QWidget* Parent)
    : QWidget(Parent), fLogic(Logic), fAlwaysAnimate(AlwaysAnimate) {
  // Laid out top to bottom: the Preview check box; a sunken frame holding the image view or the
  // frame list plus three labels; a row with the zoom combo and buttons; the info panel; and a
  // hidden progress bar.
  setObjectName("PreviewPane");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 0, 0, 0);

  fPreviewCheck = new QCheckBox(tr("Preview"), this);
  fPreviewCheck->setObjectName("PreviewCheck");
  fPreviewCheck->setChecked(fLogic.PreviewEnabled());
  v->addWidget(fPreviewCheck);

  auto* picture = new QFrame(this);
  picture->setObjectName("PicturePanel");
  picture->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* pv = new QVBoxLayout(picture);
  // The image and the frame list both get a square minimum of 320 pixels for a large preview, else
  // 200.
  const int side = Large ? 320 : 200;
  fViewHost = new TVXQtViewHost(picture);
  fViewHost->setObjectName("VantrixView");
  fViewHost->setMinimumSize(side, side);
  // The pane owns the view, while the host widget is a Qt child of the frame.
  fView = std::make_unique<TVantrixView>();
  SetUpPreviewView(*fView, *fViewHost);
  pv->addWidget(fViewHost, 1);
  fFrames = new QListWidget(picture);
  fFrames->setObjectName("VantrixMView");
  fFrames->setViewMode(QListView::IconMode);
  fFrames->setIconSize(QSize(kThumbW, kThumbH));
  fFrames->setSpacing(kThumbBorder);
  fFrames->setMovement(QListView::Static);
  fFrames->setMinimumSize(side, side);
  // The frame list and the image share the frame and only one is shown at a time, the image at
  // first.
  fFrames->hide();
  pv->addWidget(fFrames, 1);
  fPic1 = new QLabel(picture);
  fPic1->setObjectName("PicLabel1");
  fPic2 = new QLabel(picture);
  fPic2->setObjectName("PicLabel2");
  fPic3 = new QLabel(picture);
  fPic3->setObjectName("PicLabel3");
  for (QLabel* l : {fPic1, fPic2, fPic3}) pv->addWidget(l);
  v->addWidget(picture, 1);

  auto* buttons = new QHBoxLayout;
  fZoom = new QComboBox(this);
  fZoom->setObjectName("ZoomCombo");
  fZoom->setToolTip(tr("Zoom"));
  for (int z : kZoomSteps) fZoom->addItem(QString::number(z) + "%", z);
  // Index -1 with a placeholder shows "Fit" without a matching entry, so fitting needs no item of
  // its own.
  fZoom->setPlaceholderText(tr("Fit"));
  fZoom->setCurrentIndex(-1);
  // Enabled only by ShowFile once a single image has loaded.
  fZoom->setEnabled(false);
  buttons->addWidget(fZoom);
  fPreviewButton = new QPushButton(tr("Preview..."), this);
  fPreviewButton->setObjectName("PreviewButton");
  fPreviewButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  fPreviewButton->setEnabled(false);
  buttons->addWidget(fPreviewButton);
  fPlayButton = new QPushButton(this);
  fPlayButton->setObjectName("PlayButton");
  fPlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  fPlayButton->setToolTip(tr("Play"));
  fPlayButton->setCheckable(true);
  fPlayButton->setEnabled(false);
  buttons->addWidget(fPlayButton);
  fAdvancedButton = new QPushButton(tr("Advanced..."), this);
  fAdvancedButton->setObjectName("AdvancedButton");
  fAdvancedButton->setEnabled(false);  // no per-format parameter dialog in this library
  buttons->addWidget(fAdvancedButton);
  v->addLayout(buttons);

  auto* info = new QFrame(this);
  info->setObjectName("InfoPanel");
  auto* iv = new QVBoxLayout(info);
  iv->setContentsMargins(0, 0, 0, 0);
  fInfo1 = new QLabel(info);
  fInfo1->setObjectName("InfoLabel1");
  fInfo2 = new QLabel(info);
  fInfo2->setObjectName("InfoLabel2");
  iv->addWidget(fInfo1);
  iv->addWidget(fInfo2);
  v->addWidget(info);

  fProgress = new QProgressBar(this);
  fProgress->setObjectName("ProgressBar");
  fProgress->setRange(0, 100);
  fProgress->hide();
  v->addWidget(fProgress);

  fPlayTimer = new QTimer(this);
  fPlayTimer->setObjectName("PlayTimer");
  // This interval is replaced on every start and every tick by the frame's own time.
  fPlayTimer->setInterval(kDefaultFrameTime);

  // Toggling reloads the current file, so the pane follows the new setting at once.
  connect(fPreviewCheck, &QCheckBox::toggled, this, [this](bool on) {
    fLogic.SetPreviewEnabled(on);
    ShowFile(fFile);
  });
  connect(fZoom, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Index -1 (the placeholder) maps to 0, the fit setting.
    const int z = i >= 0 ? fZoom->itemData(i).toInt() : 0;
    VXQtGuard([&] { SetPreviewZoom(*fView, z); });
  });
  connect(fPreviewButton, &QPushButton::clicked, this, [this] { OpenLargePreview(); });
  // A cleared list reports row -1, and the logic then gets frame 0.
  connect(fFrames, &QListWidget::currentRowChanged, this, [this](int row) { fLogic.SetSelectedFrame(std::max(row, 0)); });
  // Playing steps through the frames, each shown for the time its file gives it.
  connect(fPlayButton, &QPushButton::toggled, this, [this](bool on) {
    // Returning the void result of stop() ends the lambda when playing is switched off.
    if (!on) return fPlayTimer->stop();
    // Starts with the current frame's time; each tick then sets the time of the frame it moved to.
    fPlayTimer->start(PlayInterval(fFrames->currentRow()));
  });
  connect(fPlayTimer, &QTimer::timeout, this, [this] {
    if (fFrames->count() == 0) return;
    // Wraps to the first frame after the last; e.g. with 3 frames, row 2 goes to 0.
    const int next = (fFrames->currentRow() + 1) % fFrames->count();
    fFrames->setCurrentRow(next);
    fPlayTimer->setInterval(PlayInterval(next));
  });
}

TVXQtPreviewPane::~TVXQtPreviewPane() = default;

int TVXQtPreviewPane::PlayInterval(int Frame) const {
  const int ms = fLogic.FrameDelay(Frame);
  // e.g. a file delay of 5 ms becomes 20, 100 stays 100, and 0 or a negative delay gives 200.
  return ms > 0 ? std::max(ms, kMinFrameTime) : kDefaultFrameTime;
}

void TVXQtPreviewPane::ShowFile(const QString& FileName) {
  fFile = FileName;
  // Playing is stopped and old thumbnails are cleared before the logic loads anything, so a timer
  // tick cannot step through the previous file's frames.
  fPlayButton->setChecked(false);
  fFrames->clear();
  fFrames->hide();
  fViewHost->show();
  // The wait cursor is shown only when the logic will load something. VXQtGuard catches any throw
  // from Select, so the restore below always pairs with the set.
  const bool busy = fLogic.PreviewEnabled() && !FileName.isEmpty();
  if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  VXQtGuard([&] { fLogic.Select(FileName.toStdString()); });
  if (busy) QApplication::restoreOverrideCursor();
  // Info is read even when Select failed, so the labels show whatever state the logic was left in.
  const TVXOpenDialogPreviewInfo& info = fLogic.Info();

  fPreviewButton->setEnabled(info.Exists);
  fInfo1->setText(Q(info.FormatText));
  fInfo2->setText(Q(info.DimensionsText));
  fPic1->setText(Q(info.PixelFormatText));
  fPic2->setText(Q(info.FileSizeText));
  fPic3->setText(Q(info.FramesText));
  // Multi-frame files go to the thumbnail list; the zoom combo and the single image view are not
  // used for them.
  if (info.MultiFrame) {
    ShowFrames(info);
    return;
  }
  {
    // The blocker keeps the reset from reaching SetPreviewZoom through the signal; the view is put
    // back to fitting just below.
    const QSignalBlocker block(fZoom);  // each file starts fitted
    fZoom->setCurrentIndex(-1);
  }
  VXQtGuard([&] {
    fView->SetAutoShrink(true);
    // A file that did not load blanks the view.
    ShowInPreviewView(*fView, info.Loaded ? &fLogic.Bitmap() : nullptr);
  });
  fZoom->setEnabled(info.Loaded);
  fPlayButton->setEnabled(false);
}

void TVXQtPreviewPane::ShowFrames(const TVXOpenDialogPreviewInfo& Info) {
  VXQtGuard([&] { ShowInPreviewView(*fView, nullptr); });
  fViewHost->hide();
  fFrames->show();
  fZoom->setEnabled(false);
  const int count = Info.FrameCount;
  // Thumbnails are built in this loop; the bar is shown only while there are frames to build and
  // is hidden afterwards.
  if (count > 0) fProgress->show();
  for (int i = 0; i < count; ++i) {
    // Each thumbnail starts filled with the palette's base colour, so a frame that fails to load
    // stays a blank tile with its label.
    QImage thumb(kThumbW, kThumbH, QImage::Format_RGB32);
    thumb.fill(palette().color(QPalette::Base));
    TVXBitmap frame;
    if (fLogic.LoadFrame(i, frame)) {
      // e.g. a 700 x 378 frame scales by 0.25 to 175 x 95 and is placed at (0,47).
      const QRect r = FitRect(frame.Width(), frame.Height(), QRect(0, 0, kThumbW, kThumbH));
      QPainter p(&thumb);
      p.drawImage(r.topLeft(), VXQtRenderBitmap(frame, r.width(), r.height()));
    }
    new QListWidgetItem(QIcon(QPixmap::fromImage(thumb)), tr("Frame %1").arg(i + 1), fFrames);
    // e.g. with 4 frames the bar reads 25, 50, 75, 100.
    fProgress->setValue((i + 1) * 100 / count);
  }
  fProgress->hide();
  {
    const QSignalBlocker block(fFrames);  // the logic already starts at frame 0
    if (count > 0) fFrames->setCurrentRow(0);
  }
  fPlayButton->setEnabled(count > 1);
  // Checking the button starts the timer through its toggled handler.
  if (fAlwaysAnimate && count > 1) fPlayButton->setChecked(true);
}

void TVXQtPreviewPane::OpenLargePreview() {
  // Nothing to enlarge when the file did not load.
  if (!fLogic.Info().Loaded) return;
  QDialog d(this);
  d.setWindowTitle(QFileInfo(fFile).fileName());
  auto* v = new QVBoxLayout(&d);
  auto* host = new TVXQtViewHost(&d);
  v->addWidget(host);
  TVantrixView view;  // declared after the dialog: freed before its host widget
  // The large window uses the pane's chosen zoom, or 100% while the pane is fitting.
  const int z = fZoom->currentIndex() >= 0 ? fZoom->currentData().toInt() : 100;
  TVXBitmap& b = fLogic.Bitmap();
  const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  // The window is the image at that zoom plus 40 pixels, capped at four fifths of the available
  // screen. e.g. a 2000 x 1000 image at 50% on a 1920 x 1080 screen gives 1040 x 540.
  d.resize(std::min(std::max(1, b.Width() * z / 100) + 40, avail.width() * 4 / 5),
           std::min(std::max(1, b.Height() * z / 100) + 40, avail.height() * 4 / 5));
  // If setting up the view throws, the message has already been shown and the window is not
  // opened.
  if (!VXQtGuard([&] {
        SetUpPreviewView(view, *host);
        ShowInPreviewView(view, &b);
        SetPreviewZoom(view, z);
      }))
    return;
  d.exec();
}

// ---- the dialog ------------------------------------------------------------------------------

TVXQtOpenFileDialog::TVXQtOpenFileDialog(const TVXOpenDialogRequest& Request, QWidget* Parent)
    : QFileDialog(Parent), fRequest(Request) {
  const bool withPane = Request.Kind == odkPreview;
  // Only the preview kind forces Qt's own widgets, because the pane is inserted into the dialog's
  // layout. Other kinds may get the native dialog.
  setOption(QFileDialog::DontUseNativeDialog, withPane);
  setOption(QFileDialog::HideNameFilterDetails, true);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(Request.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!Request.Title.empty()) setWindowTitle(Q(Request.Title));
  fFilters = VXQtNameFilters(Request.Filter);
  if (!fFilters.isEmpty()) {
    setNameFilters(fFilters);
    // FilterIndex is 1-based. Values out of range, 0 included, select the first entry; e.g. 3 with
    // two filters selects the first.
    const int i = Request.FilterIndex >= 1 && Request.FilterIndex <= fFilters.size() ? Request.FilterIndex - 1 : 0;
    selectNameFilter(fFilters[i]);
  }
  if (!Request.DefaultExt.empty())
    setDefaultSuffix(Q(Request.DefaultExt[0] == '.' ? Request.DefaultExt.substr(1) : Request.DefaultExt));
  if (!Request.InitialDir.empty()) setDirectory(Q(Request.InitialDir));
  if (!Request.FileName.empty()) selectFile(Q(Request.FileName));
  setSizeGripEnabled(Request.EnableSizing);

  // A preview request without preview logic gets Qt's widgets but no pane.
  if (withPane && Request.Preview) {
    fPane = new TVXQtPreviewPane(*Request.Preview, Request.LargePreview, Request.AlwaysAnimate, this);
    // In a grid layout the pane becomes a new rightmost column spanning all rows; any other layout
    // just gets it appended.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
      grid->addWidget(fPane, 0, grid->columnCount(), grid->rowCount(), 1);
    else if (layout())
      layout()->addWidget(fPane);
  }

  // Library handlers run guarded, so a failing handler does not keep the pane from updating.
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) {
    VXQtGuard([&] {
      if (fRequest.SelectionChanged) fRequest.SelectionChanged(path.toStdString());
    });
    // Folders and empty paths blank the pane, because only regular files are passed on.
    if (fPane) fPane->ShowFile(QFileInfo(path).isFile() ? path : QString());
  });
  connect(this, &QFileDialog::directoryEntered, this, [this](const QString& dir) {
    VXQtGuard([&] {
      if (fRequest.FolderChanged) fRequest.FolderChanged(dir.toStdString());
    });
  });
  connect(this, &QFileDialog::filterSelected, this, [this](const QString&) {
    // Answer gives the 1-based entry; 0, meaning not found, is not reported to TypeChanged.
    const int index = Answer().FilterIndex;
    VXQtGuard([&] {
      if (fRequest.TypeChanged && index > 0) fRequest.TypeChanged(index);
    });
  });
}

void TVXQtOpenFileDialog::accept() {
  const QStringList files = selectedFiles();
  // CanClose is asked only when the first selection is an existing file. A folder or an empty
  // selection goes straight to QFileDialog::accept.
  if (fRequest.CanClose && !files.isEmpty() && QFileInfo(files.front()).isFile()) {
    bool can = false;  // a handler that fails keeps the dialog open
    VXQtGuard([&] { can = fRequest.CanClose(files.front().toStdString()); });
    if (!can) return;
  }
  QFileDialog::accept();
}

TVXOpenDialogAnswer TVXQtOpenFileDialog::Answer() const {
  TVXOpenDialogAnswer a;
  // Files are filled only when accepted; FilterIndex is filled either way.
  a.Accepted = result() == QDialog::Accepted;
  if (a.Accepted)
    for (const QString& f : selectedFiles()) a.Files.push_back(f.toStdString());
  // The shown texts may repeat; the combo's position tells the entry.
  const auto* combo = findChild<QComboBox*>("fileTypeCombo");
  // With a child combo named fileTypeCombo its position is used. Without one, the selected text is
  // looked up in fFilters: the first of any repeated texts is taken, and a text not in the list
  // gives -1 + 1 = 0.
  if (combo && combo->currentIndex() >= 0)
    a.FilterIndex = combo->currentIndex() + 1;
  else
    a.FilterIndex = static_cast<int>(fFilters.indexOf(selectedNameFilter())) + 1;
  return a;
}

TVXOpenDialogAnswer TVXQtOpenDialog::Run(const TVXOpenDialogRequest& Request) {
  // The dialog is parented to the active window and lives only for this call; Answer is read
  // before it is destroyed.
  TVXQtOpenFileDialog d(Request, QApplication::activeWindow());
  d.exec();
  return d.Answer();
}

}  // namespace vx
