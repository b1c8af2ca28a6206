/*
 * Records every call a command makes on the window so tests can inspect it afterwards. Status
 * texts accumulate in order, action states keep only the last value for each name, and the text
 * and HTML views keep their latest content.
 */
#pragma once

#include "reading/pgp/GpgView.h"

#include <QMap>
#include <QPair>
#include <QStringList>

/** A GpgView that keeps what a command did to the window. */
class RecordingGpgView : public GpgView
{
public:
    QStringList statusTexts;
    QMap<QString, bool> actions;
    QString text;
    int textClears = 0;
    QString html;
    double zoom = 0;
    bool zoomFixed = false;
    bool firstTabShown = false;
    int secondListClears = 0;
    QList<QPair<QString, QString>> secondList;
    /** The part each second-list item stands for, in list order. */
    QList<int> secondListParts;

    void setStatusText(const QString& t) override { statusTexts << t; }
    void setActionEnabled(const QString& action, bool enabled) override
    {
        actions[action] = enabled;
    }
    void clearTextView() override
    {
        text.clear();
        ++textClears;
    }
    void setTextView(const QString& t) override { text = t; }
    void showHtml(const QString& h, double z) override
    {
        html = h;
        zoom = z;
    }
    void setZoomFixed(bool fixed) override { zoomFixed = fixed; }
    void showFirstListTab() override { firstTabShown = true; }
    /* Both lists are cleared together so that secondList and secondListParts stay aligned by
       index; the counter shows how often a command reset the list. */
    void clearSecondList() override
    {
        secondList.clear();
        secondListParts.clear();
        ++secondListClears;
    }
    void addSecondListItem(const QString& caption, const QString& icon, int part) override
    {
        secondList.append({caption, icon});
        secondListParts.append(part);
    }
};
