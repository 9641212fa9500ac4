/* qemu-user plugin: counts executed guest instructions per function symbol.
 *
 *   qemu-arm -plugin ./libpeq_icount.so,sym=NAME,sym=NAME...,mark=MARK -d plugin PROGRAM
 *
 * Instructions are counted per symbol of the main program, for the symbols
 * whose names contain one of the NAMEs (mangled C++ names contain the plain
 * function name), or for every symbol without sym= arguments. At exit it
 * writes one line "icount COUNT SYMBOL" per symbol that ran; qemu prints it
 * only with -d plugin (-D FILE sends it to a file). Code in shared libraries
 * has no symbols here: link what you count into the program.
 * With mark=MARK, each entry into the function named exactly MARK also
 * records the total count of counted instructions so far, and the exit
 * writes one line "mark INDEX TOTAL" per entry: the differences between
 * consecutive marks are the costs of what the program ran between its calls
 * of MARK (a small function it calls for that purpose).
 * qemu ships no plugin header here, so the few API declarations (plugin API
 * version 1, qemu 7.2) follow. */
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct {
    const char *target_name;
    struct {
        int min, cur;
    } version;
    bool system_emulation;
    union {
        struct {
            int smp_vcpus, max_vcpus;
        } system;
    };
} qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t, struct qemu_plugin_tb *);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t, void *);
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t, qemu_plugin_vcpu_tb_trans_cb_t);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, qemu_plugin_udata_cb_t, void *);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *, size_t);
const char *qemu_plugin_insn_symbol(const struct qemu_plugin_insn *);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn *, enum qemu_plugin_op,
                                                void *, uint64_t);
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS };
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int, void *);
void qemu_plugin_register_vcpu_insn_exec_cb(struct qemu_plugin_insn *, qemu_plugin_vcpu_udata_cb_t,
                                            enum qemu_plugin_cb_flags, void *);
void qemu_plugin_outs(const char *);

#define EXPORT __attribute__((visibility("default")))
EXPORT int qemu_plugin_version = 1;

enum { MAX_PATTERNS = 32, MAX_SYMBOLS = 4096 };
static const char *patterns[MAX_PATTERNS];
static int pattern_count;
static struct {
    const char *name;
    uint64_t count;
} symbols[MAX_SYMBOLS];
static int symbol_count;
static const char *mark_name;
static uint64_t total; /* every counted instruction, kept only with mark= */
enum { MAX_MARKS = 1 << 20 };
static uint64_t marks[MAX_MARKS];
static int mark_count;
static bool marks_lost;

/* The counter of a symbol, or NULL when it is not counted. Translation only. */
static uint64_t *counter_of(const char *name) {
    bool wanted = pattern_count == 0;
    for (int i = 0; i < pattern_count && !wanted; ++i) wanted = strstr(name, patterns[i]) != NULL;
    if (!wanted) return NULL;
    for (int i = 0; i < symbol_count; ++i)
        if (strcmp(symbols[i].name, name) == 0) return &symbols[i].count;
    if (symbol_count == MAX_SYMBOLS) return NULL;
    symbols[symbol_count].name = name; /* qemu keeps its symbol strings */
    return &symbols[symbol_count++].count;
}

/* Runs before the marked instruction, so the total excludes it. */
static void on_mark(unsigned int vcpu, void *data) {
    (void)vcpu, (void)data;
    if (mark_count < MAX_MARKS)
        marks[mark_count++] = total;
    else
        marks_lost = true;
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
    (void)id;
    const char *previous = NULL;
    for (size_t i = 0, n = qemu_plugin_tb_n_insns(tb); i < n; ++i) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        const char *name = qemu_plugin_insn_symbol(insn);
        /* MARK's entry: the first of its instructions in a block, which is
         * its first instruction when MARK is a leaf without branches. */
        if (mark_name && name && name != previous && strcmp(name, mark_name) == 0)
            qemu_plugin_register_vcpu_insn_exec_cb(insn, on_mark, QEMU_PLUGIN_CB_NO_REGS, NULL);
        previous = name;
        uint64_t *counter = name ? counter_of(name) : NULL;
        if (counter)
            qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64, counter,
                                                       1);
        if (counter && mark_name)
            qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64, &total, 1);
    }
}

static void on_exit(qemu_plugin_id_t id, void *data) {
    (void)id, (void)data;
    char line[1024];
    for (int i = 0; i < symbol_count; ++i) {
        if (symbols[i].count == 0) continue;
        snprintf(line, sizeof line, "icount %llu %s\n", (unsigned long long)symbols[i].count,
                 symbols[i].name);
        qemu_plugin_outs(line);
    }
    for (int i = 0; i < mark_count; ++i) {
        snprintf(line, sizeof line, "mark %d %llu\n", i, (unsigned long long)marks[i]);
        qemu_plugin_outs(line);
    }
    if (marks_lost) qemu_plugin_outs("mark overflow: more entries than the plugin keeps\n");
}

EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc,
                               char **argv) {
    (void)info;
    for (int i = 0; i < argc; ++i) {
        const char *eq = strchr(argv[i], '=');
        if (eq && strncmp(argv[i], "mark=", 5) == 0) {
            mark_name = eq + 1;
            continue;
        }
        if (!eq || strncmp(argv[i], "sym=", 4) != 0 || pattern_count == MAX_PATTERNS) {
            fprintf(stderr, "peq_icount: unknown or too many arguments: %s\n", argv[i]);
            return -1;
        }
        patterns[pattern_count++] = eq + 1; /* qemu keeps argv for the plugin's life */
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, on_exit, NULL);
    return 0;
}
