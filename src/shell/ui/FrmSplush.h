#pragma once

#include <QWidget>

class QLabel;

/** @short The borderless start-up picture shown while the windows are built. */
class FrmSplush : public QWidget
{
    Q_OBJECT
public:
    explicit FrmSplush(const QString& programPath, QWidget* parent = nullptr);

    /** Loads the picture from the program folder; false when it is missing
     *  or unreadable (the splash then stays empty). */
    bool loadPicture();
    QString picturePath() const;

private:
    QString m_programPath;
    QLabel* m_image;
};
