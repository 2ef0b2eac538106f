/*
 * Records what a delivery wrote, with digests, in the output folder's manifest, and draws
 * certificates and a summary if the settings ask for them. startManifest gathers the files and
 * pages into one ManifestWork and starts its thread. There the files are digested,
 * drawCertificates draws the pages and adds them to the same list, and the manifest is updated
 * last. The thread's end leads to writeManifest, which waits for it before reading the results and
 * then ends the pass with the end and status stored at the start. Failures along the way collect
 * in the work's problems and are shown together.
 */
#include "joblist/jobrow.h"
#include "measure/commandbuilder.h"
#include "outputs/archive.h"
#include "pass/runnermanifest.h"
#include "util/writeguard.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <map>

// On the manifest's thread, once the deliveries are digested: the pages name
// the digests the manifest holds, and are entries of it themselves.
void Runner::drawCertificates(ManifestWork& work)
{
    // With nothing to draw with, or when cancelled, this counts as a failure only if a certificate
    // or summary was wanted.
    if (!work.writer || work.cancel) {
        work.drawingFailed = !work.certificates.empty() || work.summary;
        return;
    }
    std::map<QString, const ManifestFile*> digested;
    for (const ManifestFile& file : work.files)
        digested[file.name] = &file;
    const QDir folder(work.folder);
    // Kept apart until the end: `digested` points into work.files, and growing that vector could
    // move its elements.
    std::vector<ManifestFile> drawn;
    auto add = [&](const QString& path, const QString& job, const QString& role) {
        ManifestFile file;
        file.name = folder.relativeFilePath(path);
        file.job = job;
        file.role = role;
        if (const Status read = digestFile(file, work.folder, &work.cancel); !read)
            work.problems << read.error();
        drawn.push_back(file);
    };
    for (CertificatePage& page : work.certificates) {
        if (work.cancel)
            break; // quitting: the rest are not drawn
        for (ManifestFile& file : page.delivered) {
            // Names are relative to the folder on both sides. A file without a match keeps what
            // the page already had.
            if (const auto it = digested.find(file.name); it != digested.end())
                file = *it->second;
        }
        // One page that cannot be written does not stop the others, and it gets no manifest entry.
        if (const Status written = work.writer->writeCertificate(page); !written) {
            work.problems << written.error();
            work.drawingFailed = true;
        } else
            add(page.path, page.jobPath, QStringLiteral("Certificate"));
    }
    if (work.summary && !work.cancel) {
        if (const Status written = work.writer->writeSummary(*work.summary); !written) {
            work.problems << written.error();
            work.drawingFailed = true;
        } else
            add(work.summary->path, QString(), QStringLiteral("Summary"));
    }
    for (ManifestFile& file : drawn)
        work.files.push_back(std::move(file));
}

// True means the thread has been started and writeManifest will end the pass. On false nothing was
// started and endPass has not been called, so that is left to the caller.
bool Runner::startManifest(PassEnd end, const QString& status)
{
    const QString folder = m_settings ? m_settings->outputFolder : QString();
    std::vector<ManifestFile> files;
    QSet<QString> names;
    QStringList oldCertificates;
    for (const auto& clip : m_todolist) {
        if (!m_toDeliver.count(clip.get()) || clip->delivery != DeliveryOutcome::Delivered)
            continue;
        std::vector<ManifestFile> own = manifestFilesOf(*clip, folder);
        // Delivered anew without a certificate: one from before would name
        // files that are gone.
        if (!m_settings->certificate) {
            ManifestFile old;
            old.name = QDir(folder).relativeFilePath(certificatePath(*clip, oldCertificates));
            old.job = clip->jobPath();
            old.role = QStringLiteral("Certificate");
            // A retired entry names a file to be dropped, so the thread does not try to digest it.
            old.retire = true;
            own.push_back(old);
        }
        // Jobs delivered into one folder share its archive.
        const FfCommand cmd = buildRender(*clip, *m_settings);
        // An archive beside the folder is none of its files.
        const QString archive = cmd.zipTarget.isEmpty() ? QString() : archivePath(cmd.zipTarget);
        // With the folder /out, /out/a.zip becomes "a.zip" and is listed, while /zips/a.zip
        // becomes "../zips/a.zip" and is left out.
        if (!archive.isEmpty() && QFileInfo::exists(archive)
            && !QDir(folder).relativeFilePath(archive).startsWith(QLatin1String("../"))) {
            ManifestFile zip;
            zip.name = QDir(folder).relativeFilePath(archive);
            zip.role = QStringLiteral("Archive");
            own.push_back(zip);
        }
        for (ManifestFile& file : own) {
            // The first entry of a name wins, so an archive shared by several jobs is listed once.
            if (!names.contains(file.name)) {
                names.insert(file.name);
                files.push_back(std::move(file));
            }
        }
    }
    std::vector<CertificatePage> certificates;
    std::optional<SummaryPage> summary;
    QStringList problems;
    m_certificatesMissing = false;
    if (m_settings && m_settings->certificate && !folder.isEmpty() && !m_report.blocks().empty()) {
        // The pages are still gathered without a writer; drawCertificates then finds them undrawn
        // and sets drawingFailed.
        if (!m_certificates)
            problems << QStringLiteral("This program cannot draw certificates: none was written.");
        summary = summaryPage(*m_settings);
        summary->path = QDir(folder).filePath(summaryFileName(m_report.fileName()));
        QStringList taken;
        // In the report's order, which is the table's.
        for (const auto& [entry, block] : m_report.blocks()) {
            const JobRow row = jobRow(*entry, m_prefs);
            summary->lines.push_back(summaryLine(*entry, row));
            // The summary has a line for every job in the report, a certificate only goes to those
            // delivered.
            if (m_toDeliver.count(entry) && entry->delivery == DeliveryOutcome::Delivered) {
                CertificatePage page = certificatePage(*entry, row, *m_settings);
                page.path = certificatePath(*entry, taken);
                certificates.push_back(std::move(page));
            }
        }
    }
    // Both loops above read this set, so it is emptied only now, and before the early return so
    // that nothing stays for the next pass.
    m_toDeliver.clear();
    if ((files.empty() && !summary) || folder.isEmpty())
        return false;
    // A link in the folder must not make one of these the end of a source.
    bool noManifest = false;
    for (const QString& name : {manifestSumsName(), manifestJsonName()}) {
        if (const Status allowed = notASource(QDir(folder).filePath(name), m_settings->sources); !allowed) {
            problems << allowed.error();
            // One blocked name holds back the whole manifest, though the pages are still drawn.
            noManifest = true;
        }
    }
    const auto hitsSource = [&](const QString& path) {
        const Status allowed = notASource(path, m_settings->sources);
        if (!allowed)
            problems << allowed.error();
        return !allowed;
    };
    // The predicate also records the problem. remove_if calls it once for each page, so each
    // refused page is named once.
    certificates.erase(std::remove_if(certificates.begin(), certificates.end(),
                           [&](const CertificatePage& page) { return hitsSource(page.path); }),
        certificates.end());
    if (summary && hitsSource(summary->path))
        summary.reset();
    m_manifest = std::make_unique<ManifestWork>();
    m_manifest->folder = folder;
    m_manifest->files = std::move(files);
    m_manifest->writer = m_certificates;
    m_manifest->certificates = std::move(certificates);
    m_manifest->summary = std::move(summary);
    m_manifest->problems = problems;
    m_manifest->noManifest = noManifest;
    m_manifest->end = end;
    m_manifest->status = status;
    // The plain pointer stays good when writeManifest moves the unique_ptr, because the object
    // itself does not move.
    ManifestWork* work = m_manifest.get();
    // The lock may wait for another process's delivery: never on this thread.
    m_manifest->thread.reset(QThread::create([work] {
        for (ManifestFile& file : work->files) {
            if (file.retire)
                continue;
            if (const Status read = digestFile(file, work->folder, &work->cancel); !read)
                work->problems << read.error();
        }
        // Before the test for an empty list, as the pages drawn here are added to it: a summary
        // alone is enough for a manifest.
        drawCertificates(*work);
        if (work->files.empty() || work->noManifest)
            return;
        if (const Status written = updateManifest(work->folder, work->files); !written)
            work->problems << written.error();
    }));
    // The thread emits this signal itself, so the slot is queued to the Runner's thread, where
    // endPass and the warning belong.
    connect(m_manifest->thread.get(), &QThread::finished, this, &Runner::writeManifest);
    m_host.info(QStringLiteral("Writing the manifest of the deliveries"));
    m_manifest->thread->start();
    return true;
}

void Runner::writeManifest()
{
    if (!m_manifest)
        return;
    // Taken out of the member first, so a second call finds nothing and returns, and m_manifest is
    // free before endPass runs.
    const std::unique_ptr<ManifestWork> work = std::move(m_manifest);
    work->thread->disconnect(this);
    work->thread->wait();
    m_certificatesMissing = work->drawingFailed;
    // Ended before any box is shown: a box's own event loop must find the pass over.
    endPass(work->end, work->status);
    if (!work->problems.isEmpty())
        m_host.warn(QStringLiteral("The manifest of the deliveries is not complete:\n")
            + work->problems.join(QLatin1Char('\n')));
}
