#pragma once

#include <QString>

/**
 * @short The window effects of the OpenPGP list commands.
 *
 * The main window implements it over its widgets; tests record the calls.
 * Every call stands for one visible step, in the order the command takes it.
 */
class GpgView
{
public:
    virtual ~GpgView() = default;

    /** The third status panel. */
    virtual void setStatusText(const QString& text) = 0;
    /** Enables or disables an action by name ("SavetoDisk", "OpenWith",
     *  "SaveToDiskA2", "OpenWithA1", "OpenWithA2"). */
    virtual void setActionEnabled(const QString& action, bool enabled) = 0;
    /** Empties the plain-text view. */
    virtual void clearTextView() = 0;
    /** Replaces the plain-text view's text. */
    virtual void setTextView(const QString& text) = 0;
    /** Shows HTML in the HTML view at @p zoomFactor (1.0 = 100 %). */
    virtual void showHtml(const QString& html, double zoomFactor) = 0;
    /** The zoom-fixed flag read with the zoom, as a read sets it. */
    virtual void setZoomFixed(bool fixed) = 0;
    /** Makes the "添付ファイルⅠ" tab visible. */
    virtual void showFirstListTab() = 0;
    /** Empties the second list; the next item starts a new icon cache. */
    virtual void clearSecondList() = 0;
    /**
     * Adds an item to the second list: selects page 2, registers
     * @p iconExtension in the icon cache, makes the "添付ファイルⅡ" tab
     * visible and adds @p caption with the next image. The item stands for
     * the decrypted message's part @p part.
     */
    virtual void addSecondListItem(const QString& caption, const QString& iconExtension,
                                   int part) = 0;
};
