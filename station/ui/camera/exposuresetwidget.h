// The manual exposure page: gain and integration time per column, one
// column for all bands and up to six band columns captioned with the band's
// wavelength ("660nm") or "RGB". Releasing a slider or turning the wheel
// over it sends that column's two values through CMyServer::setEV; changes
// made by code send nothing, and so does a band column whose wavelength the
// camera did not report. Slider values count tenths of the quantity.
#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QSlider;

class ExposureSetWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int fixSizeHeight READ fixSizeHeight WRITE setFixSizeHeight)
public:
    explicit ExposureSetWidget(QWidget* parent);
    ~ExposureSetWidget() override;

    // Shows the camera's band layout (band count 4, 5 or 6; other counts
    // keep the layout); another camera first resets the sliders.
    void updateExposureInfo(const QString& sn, int bandCount, const QList<int>& wavelengths);
    void resetExposureValues();
    // monoMode: the station shows the mono video (all-bands and wavelength
    // columns movable) rather than the colour video ("RGB" column movable).
    void setEditEnabled(int monoMode);

    int fixSizeHeight() const { return height(); }
    void setFixSizeHeight(int h) { setFixedHeight(h); }

    // The wavelength of a caption: the number before the first "nm", else 0.
    static int labelWavelength(const QString& caption);

    // Columns 0 (all bands), 1..5 (bands), 6 (sixth column).
    struct Column {
        QWidget* box;
        QSlider* gain;
        QSlider* time;
        QLabel* gainValue;
        QLabel* timeValue;
        QLabel* caption;
    };
    const Column& column(int i) const { return m_columns[i]; }
    QString serial() const { return m_sn; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFourBands(const QList<int>& w);
    void showBand(int column, const QString& caption);

    QString m_sn;
    // The camera's first band-count wavelengths: a band column whose
    // wavelength is not among them sends nothing (the camera would read
    // the missing band as "all bands").
    QList<int> m_bands;
    QList<Column> m_columns;
};
