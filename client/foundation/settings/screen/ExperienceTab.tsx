// Experience: language, theme, the registered panels (the storage-node
// section among them) and file handling. Every change is saved at once.
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { APP_LANGUAGES, type AppLanguage } from '../../i18n';
import { useSettingsStore, type Theme } from '../settingsStore';
import { ensureSettingsTexts } from '../settingsTexts';
import { ChoiceGroup, SettingsCard, SwitchRow } from './controls';
import { RegisteredPanels } from './RegisteredPanels';

const LANGUAGE_NAMES: Record<AppLanguage, string> = { ru: 'Русский', ua: 'Українська', en: 'English' };
const THEMES: readonly Theme[] = ['light', 'dark'];

export function ExperienceTab() {
  const { t } = useTranslation();
  const settings = useSettingsStore(
    useShallow((s) => ({
      language: s.language,
      theme: s.theme,
      autoAcceptFiles: s.autoAcceptFiles,
      seedOnMobileWifiOnly: s.seedOnMobileWifiOnly,
      seedOnMobileChargingOnly: s.seedOnMobileChargingOnly,
    })),
  );
  const actions = useSettingsStore.getState();

  const chooseLanguage = (language: AppLanguage) => {
    // Fetched alongside the language's main table, so the screen is not left without its texts.
    void ensureSettingsTexts(language).catch(() => undefined);
    actions.setLanguage(language);
  };

  return (
    <div className="flex flex-col gap-4">
      <SettingsCard title={t('settings.experience.appearance', 'Appearance')}>
        <ChoiceGroup
          label={t('settings.language', 'Language')}
          value={settings.language}
          choices={APP_LANGUAGES.map((code) => ({
            value: code,
            label: t(`settings.languages.${code}`, LANGUAGE_NAMES[code]),
          }))}
          onChange={chooseLanguage}
        />
        <ChoiceGroup
          label={t('settings.theme', 'Theme')}
          value={settings.theme}
          choices={THEMES.map((theme) => ({
            value: theme,
            label: t(`settings.themes.${theme}`, theme === 'dark' ? 'Dark' : 'Light'),
          }))}
          onChange={actions.setTheme}
        />
      </SettingsCard>
      <RegisteredPanels tab="experience" />
      <SettingsCard title={t('settings.files', 'Files')}>
        <SwitchRow
          label={t('settings.autoAcceptFiles', 'Accept files automatically')}
          hint={t('settings.experience.autoAcceptFilesHint', 'Files sent to you in chats are received without asking.')}
          checked={settings.autoAcceptFiles}
          onChange={actions.setAutoAcceptFiles}
        />
        <SwitchRow
          label={t('settings.seedOnMobileWifiOnly', 'Mobile seeding only on Wi-Fi')}
          hint={t('settings.experience.seedOnMobileWifiOnlyHint', 'On a phone, share public files only over Wi-Fi.')}
          checked={settings.seedOnMobileWifiOnly}
          onChange={actions.setSeedOnMobileWifiOnly}
        />
        <SwitchRow
          label={t('settings.seedOnMobileChargingOnly', 'Mobile seeding only while charging')}
          hint={t(
            'settings.experience.seedOnMobileChargingOnlyHint',
            'On a phone, share public files only while it is charging.',
          )}
          checked={settings.seedOnMobileChargingOnly}
          onChange={actions.setSeedOnMobileChargingOnly}
        />
      </SettingsCard>
    </div>
  );
}
