import tseslint from 'typescript-eslint';

export default tseslint.config({ ignores: ['node_modules/**', '.artifacts/**'] }, ...tseslint.configs.recommended, {
  rules: {
    // The suites read the service's JSON answers as untyped data and check
    // their shape with expect(); typing them first would only restate the
    // client's types, which are not what these tests trust.
    '@typescript-eslint/no-explicit-any': 'off',
    '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
  },
});
