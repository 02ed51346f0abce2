// Lays the licence agreement out from its text: "LA.pdf", which the licence page saves for the user, and "LA.png",
// the picture of the same text that the page shows at its width. The first paragraph is the title; paragraphs are
// separated by empty lines.
//
//   olvex-licence TEXT PDF PNG
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPictureWidth = 800;  // pixels; the page scales it to its width
constexpr int kPictureMargin = 24;

QString Html(const QString& text) {
  const QStringList paragraphs = text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
  QString html = QStringLiteral("<html><body style=\"font-family: sans-serif; font-size: 11pt;\">");
  for (qsizetype i = 0; i < paragraphs.size(); ++i) {
    const QString body = paragraphs[i].simplified().toHtmlEscaped();
    html += i == 0 ? QStringLiteral("<h2>%1</h2>").arg(body) : QStringLiteral("<p>%1</p>").arg(body);
  }
  return html + QStringLiteral("</body></html>");
}

bool WritePdf(const QString& html, const QString& path) {
  QPdfWriter pdf(path);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
  pdf.setResolution(300);
  pdf.setTitle(QStringLiteral("Licence Agreement"));
  pdf.setCreator(QStringLiteral("Olvex"));
  QTextDocument document;
  document.setHtml(html);
  document.print(&pdf);
  return QFile(path).size() > 0;
}

bool WritePicture(const QString& html, const QString& path) {
  QTextDocument document;
  document.setDocumentMargin(kPictureMargin);
  document.setHtml(html);
  document.setTextWidth(kPictureWidth);
  QImage picture(kPictureWidth, static_cast<int>(document.size().height()), QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::TextAntialiasing);
  document.drawContents(&painter);
  painter.end();
  return picture.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: olvex-licence TEXT PDF PNG\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication application(argc, argv);
  QFile text(QString::fromLocal8Bit(argv[1]));
  if (!text.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "olvex-licence: cannot read %s\n", argv[1]);
    return 1;
  }
  const QString html = Html(QString::fromUtf8(text.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  if (!WritePdf(html, QString::fromLocal8Bit(argv[2])) || !WritePicture(html, QString::fromLocal8Bit(argv[3]))) {
    std::fprintf(stderr, "olvex-licence: cannot write %s or %s\n", argv[2], argv[3]);
    return 1;
  }
  return 0;
}
