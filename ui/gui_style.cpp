#include "ui/gui_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFont>
#include <QProxyStyle>
#include <QStringList>
#include <QStyleFactory>

namespace kelvane {

namespace {

class ClassicMetricsStyle : public QProxyStyle {
public:
    ClassicMetricsStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight: return 13;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing: return 3;
        case PM_FocusFrameHMargin:
            // Item views take their cell text margin from this: 1 pixel a
            // side, so that a full date fits the file list's column.
            if (qobject_cast<const QAbstractItemView*>(widget))
                return 0;
            return QProxyStyle::pixelMetric(metric, option, widget);
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

}  // namespace

void apply_gui_style(QApplication& application)
{
    QApplication::setStyle(new ClassicMetricsStyle);
    QFont font;
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("Droid Sans Fallback"), QStringLiteral("sans-serif")});
    font.setPointSize(9);
    // The Windows font of this geometry is narrower than IPA P Gothic.
    font.setStretch(QFont::SemiCondensed);
    application.setFont(font);
}

}  // namespace kelvane
