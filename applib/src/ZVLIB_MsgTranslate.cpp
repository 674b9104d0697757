#include "ZVLIB_MsgTranslate.h"

namespace zv::msg {

QString Tr(const QString& text)
{
    return text;
}

void AttachFormTranslator(QWidget*)
{
}

}  // namespace zv::msg
