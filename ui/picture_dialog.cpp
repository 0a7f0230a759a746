#include "ui/picture_dialog.h"

#include "ui/picture_renderer.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kPreviewSide = 160;
// Reading a larger file on every change of selection would stall the dialog.
constexpr qint64 kMaxPreviewFileBytes = 256ll << 20;

}  // namespace

TPictureDialog::TPictureDialog(QWidget* parent, Purpose purpose, Loader previewLoader)
    : QFileDialog(parent), m_previewLoader(std::move(previewLoader)) {
  // The preview pane needs Qt's own dialog, not the desktop's.
  setOption(QFileDialog::DontUseNativeDialog);
  setNameFilter(QStringLiteral("Bitmaps (*.bmp)"));
  setSizeGripEnabled(true);
  if (purpose == Purpose::Open) {
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::AnyFile);
  } else {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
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
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  }
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) { showPreview(path); });
}

bool TPictureDialog::execute() {
  if (!m_fileName.isEmpty()) selectFile(m_fileName);
  showPreview(m_fileName);
  if (exec() != QDialog::Accepted || selectedFiles().isEmpty()) return false;
  m_fileName = selectedFiles().constFirst();
  return true;
}

std::string TPictureDialog::fileName() const { return QFile::encodeName(m_fileName).toStdString(); }

void TPictureDialog::showPreview(const QString& path) {
  m_preview->clear();
  m_previewSize->clear();
  const QFileInfo file(path);
  if (!m_previewLoader || !file.isFile() || file.size() > kMaxPreviewFileBytes) return;
  try {
    const TPicture picture = m_previewLoader(QFile::encodeName(path).toStdString());
    const QImage thumbnail =
        renderThumbnail(picture, QSize(kPreviewSide - 4, kPreviewSide - 4), palette().color(QPalette::Window));
    m_preview->setPixmap(QPixmap::fromImage(thumbnail));
    m_previewSize->setText(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height()));
  } catch (const std::exception&) {
    // A file that does not load shows no preview; loading it reports why.
  }
}
