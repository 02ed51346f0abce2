/*
 * Checks each edit of a line edit before it is kept. Both field classes own a LimitAdmission, set
 * as their validator, and their setters only change its limits. It remembers the last text, works
 * out from the new one what was replaced by what, and asks AdmitsChange about that.
 */
#include "apps/netsetup/controls/limit_text_field.h"

#include <QValidator>
#include <utility>

namespace netsetup {

bool AdmitsChange(int currentLength, int rangeLength, const QString& replacement, int maxLength,
                  const std::optional<QString>& allowed) {
  if (allowed) {
    for (const QChar character : replacement) {
      if (!allowed->contains(character)) return false;
    }
  }
  // Replacing 5 of 32 units by 5 gives 32 + 5 - 5 = 32, which a limit of 32 still admits.
  return maxLength == 0 || currentLength + replacement.size() - rangeLength <= maxLength;
}

// A line edit hands its validator only the text that an edit would make. The edit itself is what lies between the
// parts that this text shares with the last admitted one at its start and at its end.
class LimitAdmission final : public QValidator {
 public:
  // The field is the parent and deletes this object with itself. Text set by the program is
  // recorded too, so the next edit is compared with what the field really holds.
  explicit LimitAdmission(QLineEdit* field) : QValidator(field) {
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { admitted_ = text; });
  }

  int maxLength = 0;
  std::optional<QString> allowed;
  std::function<bool(const QString&)> test;

  State validate(QString& input, int&) const override {
    const qsizetype before = admitted_.size();
    qsizetype head = 0;
    while (head < before && head < input.size() && admitted_[head] == input[head]) ++head;
    // Counted only in what the head left over, so no unit is matched twice: from "11" to "111" the
    // head is 2, the tail 0 and the replacement "1".
    qsizetype tail = 0;
    while (tail < before - head && tail < input.size() - head &&
           admitted_[before - 1 - tail] == input[input.size() - 1 - tail])
      ++tail;
    const QString replacement = input.mid(head, input.size() - head - tail);
    const auto range = static_cast<int>(before - head - tail);
    if (!AdmitsChange(static_cast<int>(before), range, replacement, maxLength, allowed)) return Invalid;
    return !test || test(input) ? Acceptable : Invalid;
  }

 private:
  QString admitted_;
};

OVLimitTextField::OVLimitTextField(QWidget* parent) : QLineEdit(parent), admission_(new LimitAdmission(this)) {
  setValidator(admission_);
}

void OVLimitTextField::SetMaxLength(int maxLength) { admission_->maxLength = maxLength; }

void OVLimitTextField::SetInputCharacterSet(std::optional<QString> allowed) {
  admission_->allowed = std::move(allowed);
}

void OVLimitTextField::SetTextTest(std::function<bool(const QString&)> test) { admission_->test = std::move(test); }

OVLimitSecureTextField::OVLimitSecureTextField(QWidget* parent)
    : QLineEdit(parent), admission_(new LimitAdmission(this)) {
  setEchoMode(QLineEdit::Password);
  setValidator(admission_);
}

void OVLimitSecureTextField::SetMaxLength(int maxLength) { admission_->maxLength = maxLength; }

}  // namespace netsetup
