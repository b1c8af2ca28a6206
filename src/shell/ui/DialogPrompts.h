#pragma once

#include "shell/Prompts.h"

class QWidget;

/** @short Prompts shown as the real message boxes and file dialogs. */
class DialogPrompts : public Prompts
{
public:
    explicit DialogPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void information(const QString& text) override;
    void error(const QString& text) override;
    Answer confirm(const QString& text, bool defaultYes) override;
    Answer confirmOrCancel(const QString& text) override;
    QStringList openFileNames(FileDialog& options) override;
    QString saveFileName(FileDialog& options) override;
    QString pickFolder(const QString& title, const QString& startDir) override;

    /** The window a box or dialog shown now belongs to. */
    QWidget* owner() const;

private:
    void keepAbove(QWidget& dialog) const;

    QWidget* m_parent;
};
