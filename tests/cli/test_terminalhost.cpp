/*
 * Pins what the command line prints and the exit status it ends with. The stream writes into a
 * QString, so the tests compare exact characters, carriage returns, padding and backspaces
 * included. ProgressLine is checked alone first, then TerminalHost, which prints in the same two
 * styles with the job's name in front and answers questions by itself. The last test turns job
 * results and the end of a pass into a status.
 */
#include "cli/progressline.h"
#include "cli/terminalhost.h"
#include "outputs/jobresults.h"

#include <QTextStream>
#include <gtest/gtest.h>

TEST(ProgressLine, TerminalOverwritesOneLineElsewhereOneLinePerText)
{
    QString terminal;
    QTextStream tty(&terminal);
    ProgressLine line(tty, true);
    line.show("Mix: Scanning loudness at: 00:00:10:00");
    line.show("Mix: done");
    line.show(QString(100, 'x'));
    line.finish();
    line.finish();
    // The first text has 38 characters and the second 9, so 29 spaces wipe the rest and 29
    // backspaces return the cursor. The 100 characters are cut to 76 plus three dots. A repeated
    // finish() adds nothing.
    EXPECT_EQ(terminal,
        "\rMix: Scanning loudness at: 00:00:10:00"
        "\rMix: done"
            + QString(29, ' ') + QString(29, '\b') + "\r" + QString(76, 'x') + "...\n");

    QString log;
    QTextStream file(&log);
    ProgressLine plain(file, false);
    plain.show("Mix: Scanning\r loudness");
    plain.show("Mix: done");
    plain.finish();
    EXPECT_EQ(log, "Mix: Scanning loudness\nMix: done\n");
}

TEST(TerminalHost, AnswersAnalyzeFirstYesAndEverythingElseNo)
{
    QString err;
    QTextStream stream(&err);
    TerminalHost host(stream, false, true);
    host.setOutputFolder("/out");
    EXPECT_TRUE(host.ask("Clips are not yet analyzed, Analyze first?\n(If no I'll continue without volume "
                         "change.)"));
    EXPECT_FALSE(host.ask("Reset current measurments?"));
    EXPECT_EQ(host.pickOutputFolder("Select an Output folder.", "/elsewhere"), "/out");
    host.info("quiet: not shown");
    host.warn("Something went wrong...\n/a.wav\n");
    // The analyze question gets its Yes without a line, while the refused one is echoed with its
    // answer. Warnings still print when info() is silent.
    EXPECT_EQ(err, "Reset current measurments? -> No\nSomething went wrong...\n/a.wav\n");
    EXPECT_EQ(host.warnings().size(), 1);
}

TEST(TerminalHost, OneLinePerJobAndPassWithoutFfmpegStatistics)
{
    for (bool terminal : {false, true}) {
        QString err;
        QTextStream stream(&err);
        TerminalHost host(stream, terminal, false);
        QString subject;
        // The lambda reads subject at call time, so assigning "B" below changes the prefix of the
        // lines that follow.
        host.setSubject([&subject] { return subject; });
        host.setButtons(PassState::Rendering);
        subject = "A";
        host.info("rendering at: 00:00:01.28 bitrate=2304.0kbits/s speed=101x");
        host.info("all done");
        subject = "B";
        host.info("all done");
        host.info("all done"); // the end of the pass names the last job again
        host.passFinished(PassEnd::Done);
        // The rendering line is 28 characters once bitrate and speed are dropped and "A: all done"
        // is 11, hence the 17 spaces and backspaces. The log gets no running position at all.
        if (terminal)
            EXPECT_EQ(err.toStdString(),
                QString("\rA: rendering at: 00:00:01.28\rA: all done" + QString(17, ' ') + QString(17, '\b')
                    + "\n\rB: all done\n")
                    .toStdString());
        else
            EXPECT_EQ(err.toStdString(), "A: all done\nB: all done\n");
    }
}

TEST(JobResults, ExitStatusTable)
{
    auto job = [](int code, bool analyzed = true, int source = 0,
                   DeliveryOutcome delivery = DeliveryOutcome::None) {
        JobResult r;
        r.code = code;
        r.analyzed = analyzed;
        r.sourceCode = source;
        r.delivery = delivery;
        return r;
    };
    struct Case {
        std::vector<JobResult> jobs;
        PassEnd end;
        int status;
    };
    // Codes 0, 1, 100 and 101 count as success, and one bad job is enough for status 1. A pass
    // that failed or was aborted gives 1 even when its jobs are fine.
    const std::vector<Case> cases {
        {{job(0), job(1), job(100), job(101)}, PassEnd::Done, 0},
        {{job(0), job(3)}, PassEnd::Done, 1},
        {{job(4)}, PassEnd::Done, 1},
        {{job(10)}, PassEnd::Done, 1},
        {{job(0, true, 11)}, PassEnd::Done, 1},
        {{job(0), job(99, false)}, PassEnd::Done, 1}, // never measured
        {{job(99, true)}, PassEnd::Done, 0}, // left alone on purpose ("No volume change")
        {{job(0, true, 0, DeliveryOutcome::Failed)}, PassEnd::Done, 1},
        {{job(0, true, 0, DeliveryOutcome::Stopped)}, PassEnd::Done, 1},
        {{job(0, true, 0, DeliveryOutcome::Refused)}, PassEnd::Done, 1},
        {{job(0, true, 0, DeliveryOutcome::Skipped), job(1, true, 0, DeliveryOutcome::Delivered)},
            PassEnd::Done, 0},
        {{job(0)}, PassEnd::Failed, 1},
        {{job(0)}, PassEnd::Aborted, 1},
        {{}, PassEnd::Refused, 2},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(exitStatusOf(cases[i].jobs, cases[i].end), cases[i].status) << "case " << i;
}
