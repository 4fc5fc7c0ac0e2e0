// Runs a fuzz target without a fuzzing engine: over every file of a corpus
// folder, then over seeded random inputs. Lets the suite keep the targets'
// findings as regression tests under the sanitizers.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size);

namespace {
void run(const QByteArray &input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR RANDOM_RUNS\n", argv[0]);
        return 2;
    }
    int files = 0;
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    for (const QString &name : corpus.entryList(QDir::Files)) {
        QFile file(corpus.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        run(file.readAll());
        ++files;
    }
    const int runs = QByteArray(argv[2]).toInt();
    QRandomGenerator generator(0x4d455249);
    for (int i = 0; i < runs; ++i) {
        QByteArray input(int(generator.bounded(64)), Qt::Uninitialized);
        for (char &byte : input)
            byte = char(generator.bounded(256));
        // Often lead with plausible frames, so the checks past the first bytes run.
        if (i % 2 && input.size() > 3) {
            input[1] = input[0];
            input[2] = char(generator.bounded(2) ? 0x03 : 0x06);
        }
        run(input);
    }
    std::printf("%d corpus files, %d random inputs: 0 failed\n", files, runs);
    return 0;
}
