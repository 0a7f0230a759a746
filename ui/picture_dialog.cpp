/*
 * Shows a modal file dialog with a preview pane beside the file list and remembers the name
 * chosen. Each call of execute builds a new dialog, preselects the remembered name and previews
 * it; after that, changes of selection drive the preview. The name is replaced only when the user
 * accepts, so it survives a cancelled dialog.
 */
#include "ui/picture_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/dialog_fit.h"
#include "ui/picture_preview.h"

namespace {

constexpr int kPreviewSide = 160;
// Reading a larger file on every change of selection would stall the dialog.
constexpr qint64 kMaxPreviewFileBytes = 256ll << 20;

// Qt's own file dialog, not the desktop's, so it can hold the preview pane.
class PreviewFileDialog : public QFileDialog {
 public:
  PreviewFileDialog(QWidget* parent, TPictureDialog::Purpose purpose,
                    TPictureDialog::Loader previewLoader)
      : QFileDialog(parent), m_previewLoader(std::move(previewLoader)) {
    // This must come before layout() is asked for below: only Qt's own dialog has the grid that
    // the pane is added to.
    setOption(QFileDialog::DontUseNativeDialog);
    setNameFilter(QStringLiteral("Bitmaps (*.bmp)"));
    setSizeGripEnabled(true);
    setFileMode(QFileDialog::AnyFile);
    if (purpose == TPictureDialog::Purpose::Open) {
      setAcceptMode(QFileDialog::AcceptOpen);
    } else {
      setAcceptMode(QFileDialog::AcceptSave);
      setOption(QFileDialog::DontConfirmOverwrite);
    }

    auto* pane = new QWidget(this);
    auto* paneLayout = new QVBoxLayout(pane);
    m_preview = new QLabel(pane);
    m_preview->setFixedSize(kPreviewSide, kPreviewSide);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_previewSize = new QLabel(pane);
    m_previewSize->setAlignment(Qt::AlignCenter);
    paneLayout->addWidget(m_preview);
    paneLayout->addWidget(m_previewSize);
    paneLayout->addStretch();
    // The pane goes into a new column after the last one and spans all the rows there are.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
      grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
    }
    connect(this, &QFileDialog::currentChanged, this,
            [this](const QString& path) { showPreview(path); });
  }

  // Both labels are cleared first, so whatever ends the preview early leaves the pane blank and
  // not showing the previous file.
  void showPreview(const QString& path) {
    m_preview->clear();
    m_previewSize->clear();
    const QFileInfo file(path);
    // Directories, missing files and an empty path all fail isFile(). A file of exactly the limit
    // is still read.
    if (!m_previewLoader || !file.isFile() || file.size() > kMaxPreviewFileBytes) return;
    // The thumbnail is bounded 4 pixels below the label's side, at 156, to leave room for the
    // frame.
    const std::optional<PicturePreview> preview = previewPicture(
        QFile::encodeName(path).toStdString(), QSize(kPreviewSide - 4, kPreviewSide - 4),
        palette().color(QPalette::Window), m_previewLoader);
    if (!preview) return;
    // A picture too costly to draw comes without a thumbnail, and then only its size appears.
    if (!preview->thumbnail.isNull()) m_preview->setPixmap(QPixmap::fromImage(preview->thumbnail));
    m_previewSize->setText(
        QStringLiteral("%1 x %2").arg(preview->size.width()).arg(preview->size.height()));
  }

 protected:
  void showEvent(QShowEvent* event) override {
    widenForColumns(*this);
    fitIntoScreen(*this);
    QFileDialog::showEvent(event);
  }

 private:
  TPictureDialog::Loader m_previewLoader;
  QLabel* m_preview;
  QLabel* m_previewSize;
};

}  // namespace

TPictureDialog::TPictureDialog(QWidget* parent, Purpose purpose, Loader previewLoader)
    : QObject(parent),
      m_parent(parent),
      m_purpose(purpose),
      m_previewLoader(std::move(previewLoader)) {}

// Blocks until the dialog closes. On false the remembered name is unchanged.
bool TPictureDialog::execute() {
  PreviewFileDialog dialog(m_parent, m_purpose, m_previewLoader);
  if (!m_fileName.isEmpty()) dialog.selectFile(m_fileName);
  // Called directly, so the first preview does not depend on a change signal for the preselected
  // name. An empty name merely leaves the pane blank.
  dialog.showPreview(m_fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  m_fileName = dialog.selectedFiles().constFirst();
  return true;
}

// Empty until a name has been chosen.
std::string TPictureDialog::fileName() const { return QFile::encodeName(m_fileName).toStdString(); }
