/*
 * Loads a compound (OLE structured storage) file into a CompoundNode tree held in memory, and
 * writes such a tree back to disk, both through libgsf. read resets m_root and m_error and checks
 * size and signature. TreeLoader then walks the storages recursively and copies every stream into
 * its node, enforcing limits on depth, entry count and total bytes. On failure the tree is emptied
 * and m_error holds the reason. write mirrors a tree into a new file through writeChildren, and
 * ensureGsf runs before any libgsf use on either path.
 */
#include "reading/msg/CompoundFile.h"

#include <QFile>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <memory>

namespace {

struct GObjectUnref
{
    // The null check lets a GPtr that holds a failed constructor result be destroyed.
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

void ensureGsf()
{
    // The static initialiser runs gsf_init exactly once, even when several threads call this first
    // at the same time.
    static const bool initialised = [] {
        gsf_init();
        return true;
    }();
    Q_UNUSED(initialised);
}

QString takeError(GError* err, const char* fallback)
{
    // The GError is freed here as well, so callers must not use err afterwards; a null error or
    // message gives the fallback text.
    QString text =
        err && err->message ? QString::fromUtf8(err->message) : QString::fromUtf8(fallback);
    if (err)
        g_error_free(err);
    return text;
}

class TreeLoader
{
public:
    // The budget caps the sum of all stream sizes at four times the file size plus 1 MiB, e.g. 5
    // MiB for a 1 MiB file, so shared sector chains cannot make a small file expand without limit.
    explicit TreeLoader(qint64 fileSize)
        : m_fileSize(fileSize), m_budget(4 * fileSize + 1024 * 1024)
    {
    }

    bool load(GsfInfile* dir, CompoundNode& node, int depth)
    {
        if (depth > CompoundFile::MaxDepth)
            return fail(QStringLiteral("storages are nested too deeply"));
        const int count = gsf_infile_num_children(dir);
        if (count < 0)
            return fail(QStringLiteral("a storage cannot be listed"));
        for (int i = 0; i < count; ++i) {
            // The counter lives in the loader, so it counts entries across the whole tree, not per
            // storage.
            if (++m_entries > CompoundFile::MaxEntries)
                return fail(QStringLiteral("too many entries"));
            GPtr<GsfInput> child(gsf_infile_child_by_index(dir, i));
            if (!child)
                return fail(QStringLiteral("an entry cannot be opened"));
            CompoundNode entry;
            const char* name = gsf_input_name(child.get());
            entry.name = name ? QString::fromUtf8(name) : QString();
            // A child counts as a storage only when it is an infile whose children can be listed;
            // anything else is read as a stream.
            if (GSF_IS_INFILE(child.get()) &&
                gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
                entry.isStorage = true;
                // A failure below returns at once and leaves node half built, which is why
                // readBytes clears m_root on failure.
                if (!load(GSF_INFILE(child.get()), entry, depth + 1))
                    return false;
            } else if (!readStream(child.get(), entry.data)) {
                return false;
            }
            node.children.append(std::move(entry));
        }
        return true;
    }

    QString error() const { return m_error; }

private:
    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    bool readStream(GsfInput* input, QByteArray& out)
    {
        const gsf_off_t size = gsf_input_size(input);
        // A stream cannot hold more than the file it lives in; a larger
        // declared size means broken or shared sector chains.
        if (size < 0 || size > m_fileSize)
            return fail(QStringLiteral("a stream is larger than the file"));
        if (size > m_budget)
            return fail(QStringLiteral("streams add up to more than the file can hold"));
        // The budget is charged before reading, so a truncated stream still uses up its share.
        m_budget -= size;
        out.resize(qsizetype(size));
        gsf_off_t done = 0;
        while (done < size) {
            // The stream is read in pieces of at most 64 KiB straight into the buffer sized above.
            const gsf_off_t chunk = std::min<gsf_off_t>(size - done, 65536);
            if (!gsf_input_read(input, size_t(chunk), reinterpret_cast<guint8*>(out.data() + done)))
                return fail(QStringLiteral("a stream is truncated"));
            done += chunk;
        }
        return true;
    }

    qint64 m_fileSize;
    qint64 m_budget;
    int m_entries = 0;
    QString m_error;
};

bool writeChildren(GsfOutfile* dir, const CompoundNode& node, int depth, QString* error)
{
    if (depth > CompoundFile::MaxDepth) {
        *error = QStringLiteral("storages are nested too deeply");
        return false;
    }
    for (const CompoundNode& child : node.children) {
        const QByteArray name = child.name.toUtf8();
        GPtr<GsfOutput> out(gsf_outfile_new_child(dir, name.constData(), child.isStorage));
        if (!out) {
            *error = QStringLiteral("cannot create entry %1").arg(child.name);
            return false;
        }
        bool ok = true;
        if (child.isStorage)
            ok = writeChildren(GSF_OUTFILE(out.get()), child, depth + 1, error);
        else if (!child.data.isEmpty())
            ok = gsf_output_write(out.get(), size_t(child.data.size()),
                                  reinterpret_cast<const guint8*>(child.data.constData()));
        // Each child is closed even when writing its content failed, and the first error message
        // recorded is kept.
        if (!gsf_output_close(out.get()) || !ok) {
            if (error->isEmpty())
                *error = QStringLiteral("cannot write entry %1").arg(child.name);
            return false;
        }
    }
    return true;
}

} // namespace

const CompoundNode* CompoundNode::child(const QString& childName) const
{
    // The first child whose name matches, ignoring letter case, is returned.
    for (const CompoundNode& c : children)
        if (c.name.compare(childName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

bool CompoundFile::read(const QString& path)
{
    m_root = {};
    m_error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > MaxFileSize) {
        m_error = QStringLiteral("the file is too large");
        return false;
    }
    const QByteArray bytes = file.readAll();
    // A short read counts as a failure.
    if (bytes.size() != file.size()) {
        m_error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return readBytes(bytes);
}

bool CompoundFile::read(const QByteArray& bytes)
{
    m_root = {};
    m_error.clear();
    if (bytes.size() > MaxFileSize) {
        m_error = QStringLiteral("the file is too large");
        return false;
    }
    return readBytes(bytes);
}

bool CompoundFile::readBytes(const QByteArray& bytes)
{
    ensureGsf();
    // The signature test keeps libgsf away from files of other kinds.
    static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // A compound file header is 512 bytes long and begins with the 8-byte signature.
    if (bytes.size() < 512 || !bytes.startsWith(QByteArray(signature, 8))) {
        m_error = QStringLiteral("not a compound file");
        return false;
    }
    // FALSE tells libgsf not to free the buffer, which belongs to bytes and stays alive until this
    // call returns.
    GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()),
                                              bytes.size(), FALSE));
    GError* err = nullptr;
    GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &err));
    if (!ole) {
        m_error = takeError(err, "not a compound file");
        return false;
    }
    // An infile returned together with an error is still used, and the error is only freed.
    if (err)
        g_error_free(err);
    m_root.isStorage = true;
    TreeLoader loader(bytes.size());
    if (!loader.load(ole.get(), m_root, 0)) {
        m_error = loader.error();
        // Dropping the partial tree ensures a failed read leaves an empty root.
        m_root = {};
        return false;
    }
    return true;
}

bool CompoundFile::write(const CompoundNode& root, const QString& path, const QByteArray& classId,
                         QString* error)
{
    ensureGsf();
    QString localError;
    // Errors go to the caller's string when one is given and to a local one otherwise, so the code
    // below can always write to why.
    QString& why = error ? *error : localError;
    why.clear();
    GError* err = nullptr;
    const QByteArray nativePath = QFile::encodeName(path);
    GPtr<GsfOutput> sink(gsf_output_stdio_new(nativePath.constData(), &err));
    if (!sink) {
        why = takeError(err, "cannot create the file");
        return false;
    }
    GPtr<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
    if (!ole) {
        why = QStringLiteral("cannot create the compound file");
        return false;
    }
    // A class id of any size other than 16 bytes is ignored.
    if (classId.size() == 16)
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole.get()),
                                       reinterpret_cast<const guint8*>(classId.constData()));
    bool ok = writeChildren(ole.get(), root, 0, &why);
    // The close is evaluated before ok, so it still runs after a failed write.
    ok = gsf_output_close(GSF_OUTPUT(ole.get())) && ok;
    // Closing the compound file closes its sink as well.
    if (!gsf_output_is_closed(sink.get()))
        ok = gsf_output_close(sink.get()) && ok;
    if (!ok && why.isEmpty())
        why = QStringLiteral("cannot write the file");
    return ok;
}
