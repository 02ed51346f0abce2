#include "apps/scanprefs/windows/message_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "apps/scanprefs/records.h"

MessageDlg::MessageDlg(QWidget* parent, const QString& running) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(ProgramString(kTextsList, 1)));
  setFixedSize(420, 170);
  icon_ = new QLabel(this);
  icon_->setGeometry(16, 16, 32, 32);
  text_ = new QLabel(running, this);
  text_->setGeometry(64, 16, 340, 100);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setAccessibleName("Message");
  button_ = new QPushButton(QString::fromStdString(ProgramString(kTextsList, 3)), this);
  button_->setGeometry(320, 128, 84, 28);
  button_->setEnabled(false);
  QObject::connect(button_, &QPushButton::clicked, [this] {
    if (done_) return accept();
    cancelled_ = true;
    button_->setEnabled(false);
    if (cancel_) cancel_();
    reject();
  });
}

void MessageDlg::SetParams(unsigned level, const QString& text) {
  done_ = true;
  const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
                                            QStyle::SP_MessageBoxCritical};
  icon_->setPixmap(style()->standardIcon(pixmaps[level >= 1 && level <= 3 ? level - 1 : 2]).pixmap(32, 32));
  text_->setText(QString(text).replace('\r', '\n'));
  button_->setText(QString::fromStdString(ProgramString(kTextsList, 2)));
  button_->setEnabled(true);
  button_->setDefault(true);
  button_->setFocus();
}

void MessageDlg::SetBreakFlagEnabled(bool enabled) {
  if (!done_) button_->setEnabled(enabled);
}
