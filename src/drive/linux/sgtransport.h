#pragma once
#include "drive/scsi.h"

// SG_IO on a Linux optical drive node (/dev/srN).
class SgTransport : public ScsiTransport
{
public:
    ~SgTransport() override;

    // Opens node O_RDWR|O_NONBLOCK (O_NONBLOCK: an empty tray must not block the open).
    // Returns null with *error = errno on failure; a permission failure is logged
    // with the cdrom-group hint.
    static SgTransport *open(const QString &node, int *error);

    ScsiResult execute(const ScsiCommand &command, const QByteArray &payload = {}) override;
    QString deviceNode() const override { return m_node; }

private:
    SgTransport(int fd, const QString &node);
    int m_fd;
    QString m_node;
};
