#pragma once

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

/**
 * @short The workbench's left panel (`Panel5`), headed "【DB File Backup処理】".
 *
 * The selection buttons, "バックアップ実行" and "完了", the header and
 * footer choices with the identification box, the date and the delimiter,
 * and the masks box with "File Mask 有効". The masks box is shown only
 * while the panel is at least 348 pixels high (scaled), and then takes
 * the height above that.
 */
class BackupPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BackupPanel(QWidget* parent = nullptr);

    QPushButton* button5 = nullptr;  ///< "一括選択"
    QPushButton* button1 = nullptr;  ///< "個別選択"
    QPushButton* button16 = nullptr; ///< "バックアップ実行"
    QPushButton* button7 = nullptr;  ///< "完了"
    QCheckBox* checkBox8 = nullptr;  ///< "ヘッダーに識別表示をつける"
    QComboBox* comboBox2 = nullptr;  ///< identification string
    QCheckBox* checkBox9 = nullptr;  ///< "フッターに日付をつける"
    QDateEdit* dateTimePicker1 = nullptr;
    QGroupBox* radioGroup4 = nullptr; ///< "区切り文字："
    QButtonGroup* delimiters = nullptr;
    QCheckBox* checkBox1 = nullptr;  ///< "File Mask 有効"
    QPlainTextEdit* memo3 = nullptr; ///< the masks, one a line

    /** The selected delimiter item, or -1. */
    int delimiterIndex() const;
    void setDelimiterIndex(int index);

    /** Screen pixels per logical inch / 96, for the height rule. */
    void setScale(double scale) { m_scale = scale; }
    /** The height rule of the masks box (Panel5Resize). */
    void Panel5Resize();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double m_scale = 1.0;
};
