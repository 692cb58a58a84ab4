#pragma once

#include <string>
#include <vector>

#include "sections/background_jobs.h"
#include "sections/job_context.h"
#include "video/record_film.h"

// "Film Selected": the one-press film of every selected recording, one after another in one
// job. Each film's input is made on the window's thread as the one-press film makes it.

namespace Vorda {

struct SelectedFilms {
  std::vector<RecordFilmInput> films;
  // "log2.log: its description cannot be read": recordings that cannot be filmed at all,
  // told at the end with what failed.
  std::vector<std::string> refused;
};

JobEnd FilmSelectedWork(const JobContext& context, const SelectedFilms& selected,
                        const JobControl& job);

}  // namespace Vorda
