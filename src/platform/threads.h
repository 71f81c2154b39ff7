#ifndef KL_PLATFORM_THREADS_H
#define KL_PLATFORM_THREADS_H
/* Threads, locks and a deadline for the C code of the layers below the rest of the platform layer
 * (the PDF reader's shim draws a page in bands on several threads under MuPDF's locks, and stops a
 * render at its time limit). The same on every system: C++'s own threads behind a C interface, so
 * no C file includes a system's thread header. Every function that makes something returns NULL
 * when the system cannot give it. */
#ifdef __cplusplus
extern "C" {
#endif

typedef struct kl_mutex kl_mutex;
kl_mutex *kl_mutex_new(void);
void kl_mutex_free(kl_mutex *mutex); /* NULL is nothing */
void kl_mutex_lock(kl_mutex *mutex);
int kl_mutex_trylock(kl_mutex *mutex); /* 1 when it took the lock, 0 when another holds it */
void kl_mutex_unlock(kl_mutex *mutex);

/* A thread running body(argument); kl_thread_join waits for it to end and frees it. */
typedef struct kl_thread kl_thread;
kl_thread *kl_thread_start(void (*body)(void *), void *argument);
void kl_thread_join(kl_thread *thread);

/* Calls fire(argument) once, on a thread of its own, when `milliseconds` have passed by the steady
 * clock, unless kl_deadline_end comes first; kl_deadline_end waits for that thread, frees the
 * deadline and returns 1 when it had fired. */
typedef struct kl_deadline kl_deadline;
kl_deadline *kl_deadline_start(long milliseconds, void (*fire)(void *), void *argument);
int kl_deadline_end(kl_deadline *deadline);

#ifdef __cplusplus
}
#endif

#endif
