#pragma once
#include "drive/drivemodel.h"
#include "iso/isobuilder.h"
#include "jobs/job.h"

#include <QStringList>

namespace jobs {

struct DataDiscParams
{
    DriveRef drive;       // a recorder, or the virtual recorder
    QStringList sources;  // folders (each becomes a folder on the disc) and files
    QString imageFile;    // instead of sources: an existing image, burnt as it is
    QString volumeLabel;  // at most 16 characters
    DiscFileSystem fileSystem = DiscFileSystem::Joliet;
    bool verify = true;   // read the disc back and compare with what was written
};

// A data disc: the image is made while it is written (read from the sources as the
// drive takes it, never stored on disk), or an image file is written as it is; then
// the disc is read back sector by sector and compared with what was sent. Ends
// "刻录成功！" (with "校验通过" when checked) or a failure that says what differs.
class DataDiscJob : public Job
{
public:
    explicit DataDiscJob(DataDiscParams params) : m_params(std::move(params)) {}
    Outcome run(JobObserver &observer) override;

private:
    DataDiscParams m_params;
};

} // namespace jobs
