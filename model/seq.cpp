// Sequences (objects of the class "seq").
//
// Organisation: the module state (tag, class number, the fill counter of SEQ_FILLLIST, the
// sequence-gone procedure and the workspace writer's procedure); the encoder that turns a
// text into residue codes; making and releasing sequences; the property accessors;
// restoring a stored sequence; the class's message handler.
// Properties are read and written only through the registry.
#include "model/seq.h"

#include <cstring>

#include "core/err.h"
#include "core/list.h"
#include "core/mem.h"
#include "core/obj.h"
#include "core/strtab.h"
#include "core/strutil.h"
#include "model/scr.h"

namespace kudra {
namespace {

std::uint16_t g_tag = 0;
int g_class = 0;
int g_fill_count = 0;
SeqGoneProc g_gone_proc = nullptr;
SeqWriteProc g_write_proc = nullptr;

constexpr const char* kNoName = "(no name)";
constexpr const char* kUntitled = "(untitled)";

bool is_owned_property(int index) {
    return index == SEQ_PROP_NAME || index == SEQ_PROP_TITLE || index == SEQ_PROP_TEXT ||
           index == SEQ_PROP_RESIDUES || index == SEQ_PROP_EXTRA;
}

// Copies a stored string with elision, or the fallback text when there is none.
int get_string(ObjId id, int property, const char* fallback, char* buffer, int size) {
    if (!buffer) return 0;
    MemHandle h = OBJ_GETPROP(id, property);
    if (h == 0) {
        std::strcpy(buffer, fallback);
        return static_cast<int>(std::strlen(fallback));
    }
    return UTIL_HSTRELIP(h, buffer, size);
}

// The residue codes of a text: a new block of the text block's size holding the codes in
// order; false with NERRNO STR_NO_MEMORY when the text cannot be locked or the block cannot be had.
bool encode_text(MemHandle text, MemHandle& residues, int& count) {
    residues = 0;
    count = 0;
    const std::uint32_t text_size = mem_size(text);
    if (!mem_valid(text)) {  // no text block: it cannot be locked
        NERRNO = STR_NO_MEMORY;
        return false;
    }
    MemHandle codes_block = MEMHNDNEW(text_size, Report::warning);
    if (codes_block == 0) {
        NERRNO = STR_NO_MEMORY;
        return false;
    }
    bool encoded = false;
    {
        MemLock<const char> chars(text);
        MemLock<std::uint8_t> codes(codes_block);
        if (chars && codes) {
            for (std::uint32_t i = 0; i < text_size && chars[i] != '\0'; ++i)
                if (std::uint8_t code = seq_residue_code(chars[i])) codes[count++] = code;
            encoded = true;
        }
    }
    if (!encoded) {
        MEMHNDFREE(codes_block);
        count = 0;
        NERRNO = STR_NO_MEMORY;
        return false;
    }
    residues = codes_block;
    return true;
}

int set_string(ObjId id, int property, const char* text) {
    NERRNO = 0;
    MemHandle h = STRHNDNEW(text, Report::warning);
    if (!OBJ_SETPROP(id, property, h)) MEMHNDFREE(h);
    return 1;
}

}  // namespace

int SEQ_SETUP(InstanceHandle, InstanceHandle, std::uint16_t tag) {
    g_tag = tag;
    NERRNO = 0;
    g_class = OBJ_DEFINECLASS("seq", SEQ_PROP_COUNT, SEQ_CALLBACK);
    return g_class != 0 ? 1 : 0;
}

void SEQ_SHUTDOWN() {}

int SEQ_ERROR() {
    int e = NERRNO;
    NERRNO = 0;
    return e;
}

int seq_class() {
    return g_class;
}

std::uint8_t seq_residue_code(char c) {
    if (c == '\0') return 0;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const char* hit = std::strchr(CSYMBOL, c);
    if (!hit) return 0;
    return static_cast<std::uint8_t>(hit - CSYMBOL + 1);
}

ObjId SEQ_NEW(MemHandle name, MemHandle title, MemHandle text, MemHandle extra) {
    NERRNO = 0;
    MemHandle residues = 0;
    int count = 0;
    if (!encode_text(text, residues, count)) return 0;
    const Word values[SEQ_PROP_COUNT] = {
        name, title, text, residues, static_cast<Word>(count), static_cast<Word>(count), extra};
    ObjId id = obj_new_with(g_class, values);
    if (id == 0) MEMHNDFREE(residues);
    return id;
}

int SEQ_DISPOSE(ObjId id) {
    OBJ_DISPOSE(id);
    if (g_gone_proc) g_gone_proc(id);
    return 1;
}

SeqGoneProc seq_set_gone_proc(SeqGoneProc proc) {
    SeqGoneProc previous = g_gone_proc;
    g_gone_proc = proc;
    return previous;
}

int SEQ_FILLLIST(ListHandle list) {
    g_fill_count = 0;
    OBJ_SENDOBJMSG(0, g_class, OBJ_MSG_FILLLIST, list, 0, 0);
    return g_fill_count;
}

int SEQ_LENGTH(ObjId id) {
    return OBJ_GETPROP(id, SEQ_PROP_LENGTH);
}

int SEQ_GETEFFLEN(ObjId id) {
    return OBJ_GETPROP(id, SEQ_PROP_EFFLEN);
}

int SEQ_SETEFFLEN(ObjId id, int efflen) {
    return OBJ_SETPROP(id, SEQ_PROP_EFFLEN, static_cast<Word>(efflen)) ? 1 : 0;
}

int SEQ_GETNAME(ObjId id, char* buffer, int size) {
    return get_string(id, SEQ_PROP_NAME, kNoName, buffer, size);
}

int SEQ_SETNAME(ObjId id, const char* text) {
    return set_string(id, SEQ_PROP_NAME, text);
}

int SEQ_GETTITLE(ObjId id, char* buffer, int size) {
    return get_string(id, SEQ_PROP_TITLE, kUntitled, buffer, size);
}

int SEQ_SETTITLE(ObjId id, const char* text) {
    return set_string(id, SEQ_PROP_TITLE, text);
}

MemHandle SEQ_TEXTHANDLE(ObjId id) {
    MemHandle h = OBJ_GETPROP(id, SEQ_PROP_TEXT);
    if (h == 0) NERRNO = static_cast<std::int16_t>(OBJ_ERROR());
    return h;
}

std::uint8_t* SEQ_GETPTR(ObjId id, int offset) {
    MemHandle h = OBJ_GETPROP(id, SEQ_PROP_RESIDUES);
    if (h == 0 || offset < 0 || static_cast<std::uint32_t>(offset) > mem_size(h)) return nullptr;
    auto* p = static_cast<std::uint8_t*>(mem_lock(h));
    return p ? p + offset : nullptr;
}

int SEQ_RELPTR(ObjId id) {
    MemHandle h = OBJ_GETPROP(id, SEQ_PROP_RESIDUES);
    if (h == 0) return 0;
    mem_unlock(h);
    return 1;
}

int SEQ_GETDATA(ObjId id, int first, int last, std::uint8_t* buffer) {
    MemHandle text = OBJ_GETPROP(id, SEQ_PROP_TEXT);
    MemLock<const char> chars(text);
    if (!chars || !buffer) {
        NERRNO = STR_NO_MEMORY;
        return 0;
    }
    // Last 0 reads through the last residue.  The walk never passes the length, so a
    // buffer sized by the length is safe even when the symbol set has changed since the
    // sequence was made and the text now holds more residues.
    const unsigned length = static_cast<unsigned>(SEQ_LENGTH(id));
    if (last == 0 || length <= static_cast<unsigned>(last)) last = static_cast<int>(length);
    const std::uint32_t text_size = mem_size(text);
    int residue = 0;
    for (std::uint32_t i = 0; i < text_size && chars[i] != '\0' && residue < last; ++i) {
        std::uint8_t code = seq_residue_code(chars[i]);
        if (code == 0) continue;
        ++residue;
        if (residue >= first) *buffer++ = code;
    }
    NERRNO = 0;
    return 1;
}

SeqWriteProc seq_set_write_proc(SeqWriteProc proc) {
    SeqWriteProc previous = g_write_proc;
    g_write_proc = proc;
    return previous;
}

ObjId seq_restore(ObjId id, MemHandle name, MemHandle title, MemHandle text, int efflen) {
    NERRNO = 0;
    MemHandle residues = 0;
    int count = 0;
    if (text != 0 && !encode_text(text, residues, count)) return 0;
    const Word values[SEQ_PROP_COUNT] = {name,
                                         title,
                                         text,
                                         residues,
                                         static_cast<Word>(count),
                                         static_cast<Word>(efflen != 0 ? efflen : count),
                                         0};
    if (OBJ_RESTORE(g_class, id, values) == 0) {
        MEMHNDFREE(residues);
        NERRNO = STR_NO_MEMORY;
        return 0;
    }
    return id;
}

int SEQ_CALLBACK(ObjId id, int, int msg, Word arg1, Word, Word arg3) {
    switch (msg) {
        case OBJ_MSG_WRITE:
            if (g_write_proc) g_write_proc(id);
            break;
        case OBJ_MSG_GIVEUP:
            if (arg1 != 0 && is_owned_property(arg3)) MEMHNDFREE(arg1);
            break;
        case OBJ_MSG_FILLLIST:
            if (arg1 != 0 && OBJ_GETPROP(id, SEQ_PROP_RESIDUES) != 0 &&
                LIST_INSERT(arg1, static_cast<std::uint16_t>(id)) != 0)
                ++g_fill_count;
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace kudra
