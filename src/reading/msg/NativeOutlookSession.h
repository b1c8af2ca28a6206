#pragma once

#include "reading/msg/OutlookSession.h"

/**
 * The session of this platform: no Outlook runs, and the application it
 * creates reads item files with MsgReader. It cannot send: creating a mail
 * item fails as it does when Outlook is unavailable.
 */
class NativeOutlookSession : public OutlookSession
{
public:
    std::shared_ptr<OutlookApplication> getRunning() override;
    std::shared_ptr<OutlookApplication> create() override;
};
