# Reference values for the Kaplan-Meier and log-rank tests, from R's survival package
# (Debian's r-cran-survival). Run from this folder: Rscript make_survival_reference.R
library(survival)

samples <- list(
  # Deaths and censorings tied at 2, 3 and 7; two censorings tied at 5.
  ties = list(time = c(1, 2, 2, 2, 3, 3, 4, 5, 5, 6, 7, 7),
              event = c(1, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0)),
  # The last subjects at risk all die: the survival reaches 0.
  falls_to_zero = list(time = c(0.5, 1, 1, 2.5, 2.5), event = c(0, 1, 1, 1, 1)),
  # Follow-up starting before 0, and deaths at 0.
  negative_and_zero = list(time = c(-1, 0, 0, 2, 3, 3.5), event = c(1, 0, 1, 1, 0, 1)),
  # Freireich's 6-MP leukaemia trial: A treated, B placebo.
  freireich_a = list(time = c(6, 6, 6, 6, 7, 9, 10, 10, 11, 13, 16, 17, 19, 20, 22, 23, 25, 32, 32, 34, 35),
                     event = c(1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0)),
  freireich_b = list(time = c(1, 1, 2, 2, 3, 4, 4, 5, 5, 8, 8, 8, 8, 11, 11, 12, 12, 15, 17, 22, 23),
                     event = rep(1, 21))
)
pairs <- list(c("freireich_a", "freireich_b"), c("ties", "falls_to_zero"),
              c("ties", "negative_and_zero"), c("falls_to_zero", "negative_and_zero"))

num <- function(x) ifelse(is.na(x), "null", sprintf("%.17g", x))
arr <- function(x) paste0("[", paste(num(x), collapse = ", "), "]")

km_case <- function(name) {
  s <- samples[[name]]
  fit <- survfit(Surv(s$time, s$event) ~ 1, conf.type = "log-log", conf.int = 0.95)
  paste0("    {\"name\": \"", name, "\", \"time\": ", arr(s$time), ", \"event\": ", arr(s$event),
         ",\n     \"km_time\": ", arr(fit$time), ", \"n_risk\": ", arr(fit$n.risk),
         ", \"n_event\": ", arr(fit$n.event), ", \"n_censor\": ", arr(fit$n.censor),
         ",\n     \"survival\": ", arr(fit$surv), ",\n     \"lower\": ", arr(fit$lower),
         ",\n     \"upper\": ", arr(fit$upper), "}")
}

log_rank_case <- function(pair) {
  a <- samples[[pair[1]]]
  b <- samples[[pair[2]]]
  d <- data.frame(time = c(a$time, b$time), event = c(a$event, b$event),
                  group = rep(c("A", "B"), c(length(a$time), length(b$time))))
  test <- survdiff(Surv(time, event) ~ group, data = d, rho = 0)
  p <- pchisq(test$chisq, df = 1, lower.tail = FALSE)
  paste0("    {\"a\": \"", pair[1], "\", \"b\": \"", pair[2], "\", \"chisq\": ", num(test$chisq),
         ", \"p_value\": ", num(p), "}")
}

out <- c("{",
         paste0("  \"generator\": \"R ", R.version$major, ".", R.version$minor, ", survival ",
                packageVersion("survival"), "\","),
         "  \"kaplan_meier\": [",
         paste(sapply(names(samples), km_case), collapse = ",\n"),
         "  ],",
         "  \"log_rank\": [",
         paste(sapply(pairs, log_rank_case), collapse = ",\n"),
         "  ]",
         "}")
writeLines(out, "survival_reference.json")
