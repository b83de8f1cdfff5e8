;;; emacs_errors.el --- what Emacs' compilation mode lists from a raw build log  -*- lexical-binding: t -*-

;; The yardstick that vsdiag-run's output is compared with: a raw log read
;; as M-x compile would show it, with Emacs' own rules and directory
;; tracking, one line printed per located message:
;;
;;   LOGLINE: FILE:LINE:COL: TYPE (RULE)
;;
;; LOGLINE is the log's line the message starts on, FILE the file Emacs
;; would open (the name as the tool wrote it, expanded from the folder
;; Emacs' "Entering directory" tracking gives, else from DIR), made
;; relative to ROOT when it is under it; COL is "-" when the tool gave no
;; column. TYPE is error, warning or info: M-g n (next-error) visits errors
;; and warnings (compilation-skip-threshold 1); an info is a link only.
;;
;; usage: emacs --batch -Q -l bench/emacs_errors.el LOG DIR [ROOT]
;; (bench/emacs_errors.sh runs it with DIR and ROOT taken from LOG's .cmd).

(require 'compile)
(require 'cl-lib)

(defun emacs-errors--type-name (type)
  (pcase type (0 "info") (1 "warning") (_ "error")))

(defun emacs-errors--file (loc dir root)
  "The file LOC opens, from the compilation buffer's folder DIR."
  (let* ((spec (compilation--file-struct->file-spec (compilation--loc->file-struct loc)))
         (name (car spec))
         (name (if (bufferp name) (buffer-name name) name))
         (where (expand-file-name name (or (cadr spec) dir))))
    (if (and root (string-prefix-p (file-name-as-directory root) where))
        (substring where (length (file-name-as-directory root)))
      where)))

(defun emacs-errors-list (log dir root)
  "Prints each located message of LOG, read from folder DIR."
  (let ((dir (file-name-as-directory (expand-file-name dir)))
        (root (and root (directory-file-name (expand-file-name root)))))
    (with-temp-buffer
      (let ((coding-system-for-read 'utf-8))
        (insert-file-contents log))
      (setq default-directory dir)
      (compilation-mode)
      (setq default-directory dir)
      (compilation--ensure-parse (point-max))
      (let ((pos (point-min)) (previous nil))
        (while pos
          (let ((message (get-text-property pos 'compilation-message)))
            (when (and message (not (eq message previous))
                       (compilation--message->loc message))
              (let ((loc (compilation--message->loc message)))
                (princ (format "%d: %s:%s:%s: %s (%s)\n"
                               (line-number-at-pos pos)
                               (emacs-errors--file loc dir root)
                               (or (compilation--loc->line loc) "-")
                               (or (compilation--loc->col loc) "-")
                               (emacs-errors--type-name (compilation--message->type message))
                               (let ((rule (compilation--message->rule message)))
                                 (if (symbolp rule) rule "?"))))))
            (setq previous message))
          (setq pos (next-single-property-change pos 'compilation-message)))))))

(when noninteractive
  (let ((log (nth 0 command-line-args-left))
        (dir (or (nth 1 command-line-args-left) "."))
        (root (nth 2 command-line-args-left)))
    (unless log
      (princ "usage: emacs --batch -Q -l emacs_errors.el LOG DIR [ROOT]\n")
      (kill-emacs 2))
    (setq command-line-args-left nil)
    (emacs-errors-list log dir root)))

;;; emacs_errors.el ends here
