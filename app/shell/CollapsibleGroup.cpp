#include "CollapsibleGroup.h"

#include <QFrame>
#include <QToolButton>
#include <QVBoxLayout>

TCollapsibleGroup::TCollapsibleGroup(const QString& caption, bool open, QWidget* parent)
    : QWidget(parent), header_(new QToolButton(this)), body_(new QFrame(this)),
      bodyLayout_(new QVBoxLayout(body_)) {
    header_->setText(caption);
    header_->setCheckable(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* frame = static_cast<QFrame*>(body_);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(body_);
    connect(header_, &QToolButton::toggled, this, [this](bool on) {
        header_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        body_->setVisible(on);
    });
    header_->setChecked(open);
    header_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    body_->setVisible(open);
}

QString TCollapsibleGroup::caption() const {
    return header_->text();
}

bool TCollapsibleGroup::isOpen() const {
    return header_->isChecked();
}

void TCollapsibleGroup::setOpen(bool open) {
    header_->setChecked(open);
}
