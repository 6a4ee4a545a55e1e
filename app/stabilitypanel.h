// The history window's stability page: the clock's rate between calls over
// time, its Allan deviation σ(τ) on logarithmic axes, and the wander in
// words. It only draws a StabilityView (record/stabilityreport.h).
#pragma once

#include "stabilityreport.h"

#include <QWidget>

class QChart;
class QChartView;
class QHBoxLayout;
class QLabel;
class QStackedWidget;

namespace tocksmith {

namespace stabilitypanel::controls {
inline constexpr char Wander[] = "LabelWander";
inline constexpr char Frequency[] = "ChartFrequency";
inline constexpr char Allan[] = "ChartAllan";
inline constexpr char FrequencyEmpty[] = "LabelFrequencyEmpty";
inline constexpr char AllanEmpty[] = "LabelAllanEmpty";
} // namespace stabilitypanel::controls

class StabilityPanel : public QWidget {
    Q_OBJECT
public:
    explicit StabilityPanel(QWidget *parent = nullptr);

    void setView(const StabilityView &view);
    const StabilityView &view() const { return m_view; }

    // None until the page has shown.
    QChart *frequencyChart() const { return m_frequency; }
    QChart *allanChart() const { return m_allan; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void draw();
    void drawFrequency();
    void drawAllan();

    StabilityView m_view;
    QLabel *m_wander = nullptr;
    QHBoxLayout *m_charts = nullptr;
    QStackedWidget *m_frequencyPage = nullptr;
    QStackedWidget *m_allanPage = nullptr;
    QChartView *m_frequencyView = nullptr;
    QChartView *m_allanView = nullptr;
    QChart *m_frequency = nullptr;
    QChart *m_allan = nullptr;
    QLabel *m_frequencyEmpty = nullptr;
    QLabel *m_allanEmpty = nullptr;
};

} // namespace tocksmith
