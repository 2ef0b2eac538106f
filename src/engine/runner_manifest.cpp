/*
 * Records a render pass's delivered files in a manifest before the pass ends. startManifest
 * collects the files, hands them to a worker thread through m_manifest and returns true; the
 * thread's finished signal then calls writeManifest, which ends the pass and reports problems. On
 * false no thread was started and endPass was not called, so ending the pass is left to the
 * caller.
 */
#include "engine/archive.h"
#include "engine/commandbuilder.h"
#include "engine/runnermanifest.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

bool Runner::startManifest(PassEnd end, const QString& status)
{
    const QString folder = m_settings ? m_settings->outputFolder : QString();
    std::vector<ManifestFile> files;
    QSet<QString> names;
    for (const auto& clip : m_todolist) {
        if (!m_toDeliver.count(clip.get()) || clip->delivery != DeliveryOutcome::Delivered)
            continue;
        std::vector<ManifestFile> own = manifestFilesOf(*clip, folder);
        // Jobs delivered into one folder share its archive.
        const FfCommand cmd = buildRender(*clip, *m_settings);
        // An archive beside the folder is none of its files.
        const QString archive = cmd.zipTarget.isEmpty() ? QString() : archivePath(cmd.zipTarget);
        // With folder /out, /out/a.zip is listed as a.zip, while /a.zip gives ../a.zip and is
        // skipped.
        if (!archive.isEmpty() && QFileInfo::exists(archive)
            && !QDir(folder).relativeFilePath(archive).startsWith(QLatin1String("../"))) {
            ManifestFile zip;
            zip.name = QDir(folder).relativeFilePath(archive);
            zip.role = QStringLiteral("Archive");
            own.push_back(zip);
        }
        for (ManifestFile& file : own) {
            if (!names.contains(file.name)) {
                names.insert(file.name);
                files.push_back(std::move(file));
            }
        }
    }
    m_toDeliver.clear();
    if (files.empty() || folder.isEmpty())
        return false;
    m_manifest = std::make_unique<ManifestWork>();
    m_manifest->folder = folder;
    m_manifest->files = std::move(files);
    m_manifest->end = end;
    m_manifest->status = status;
    ManifestWork* work = m_manifest.get();
    // The lock may wait for another process's delivery: never on this thread.
    m_manifest->thread.reset(QThread::create([work] {
        for (ManifestFile& file : work->files) {
            // A failed digest is noted and the loop goes on, so updateManifest still gets the
            // whole list.
            if (const Status read = digestFile(file, work->folder, &work->cancel); !read)
                work->problems << read.error();
        }
        if (const Status written = updateManifest(work->folder, work->files); !written)
            work->problems << written.error();
    }));
    connect(m_manifest->thread.get(), &QThread::finished, this, &Runner::writeManifest);
    m_host.info(QStringLiteral("Writing the manifest of the deliveries"));
    m_manifest->thread->start();
    return true;
}

void Runner::writeManifest()
{
    if (!m_manifest)
        return;
    // Taking ownership empties m_manifest, so a repeated call returns at the check above, while
    // the problems stay readable after endPass.
    const std::unique_ptr<ManifestWork> work = std::move(m_manifest);
    work->thread->disconnect(this);
    // finished is emitted shortly before the thread has really ended, and a running QThread must
    // not be destroyed.
    work->thread->wait();
    // Ended before any box is shown: a box's own event loop must find the pass over.
    endPass(work->end, work->status);
    if (!work->problems.isEmpty())
        m_host.warn(QStringLiteral("The manifest of the deliveries is not complete:\n")
            + work->problems.join(QLatin1Char('\n')));
}
