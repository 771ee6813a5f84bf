/*
 * Sets the application-wide default font from an ordered list of families, which widgets without a
 * font of their own inherit.
 */
#include "ui/gui_font.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

void apply_gui_font(QApplication& application)
{
    QFont font;
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("Droid Sans Fallback"), QStringLiteral("sans-serif")});
    font.setPointSize(9);
    application.setFont(font);
}
